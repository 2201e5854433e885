#include "code_editor/file/text_manager.h"
#include "code_editor/notifier/manual_timer.h"
#include "code_editor/tests/model/test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace code_editor;

namespace {

// The naive reference: the document as one string.
struct Reference {
    QString text;

    qsizetype offset(const Position& p) const
    {
        qsizetype off = 0;
        for (int l = 0; l < p.line(); ++l)
            off = text.indexOf(u'\n', off) + 1;
        return off + p.column();
    }
    QStringList lines() const { return text.split(u'\n'); }
};

Position randomPosition(std::mt19937& rng, const TextManager& tm)
{
    const int line = std::uniform_int_distribution<int>(0, tm.lineCount() - 1)(rng);
    const int column = std::uniform_int_distribution<int>(0, tm.lineLength(line))(rng);
    return Position(line, column);
}

QString randomText(std::mt19937& rng)
{
    static const QString alphabet = QStringLiteral("GXYZ0123 .\n\n\u00e9");
    const int n = std::uniform_int_distribution<int>(0, 12)(rng);
    QString s;
    for (int i = 0; i < n; ++i)
        s += alphabet[std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng)];
    return s;
}

} // namespace

TEST(RandomEdits, MatchTheReferenceAndUndoRedoAll)
{
    ManualTimerFactory timers;
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        TextManager tm(&timers);
        QStringList initial;
        for (int i = 0; i < 3000; ++i)
            initial.append(QStringLiteral("N%1 G1 X%2").arg(i).arg(i * 7 % 101));
        code_editor::testing::fill(tm, initial.join(u'\n'));
        Reference ref{tm.text()};
        const QString original = ref.text;

        for (int step = 0; step < 400; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 5)(rng);
            Position a = randomPosition(rng, tm);
            Position b = randomPosition(rng, tm);
            if (b < a)
                std::swap(a, b);
            switch (op) {
            case 0: {
                const QString t = randomText(rng);
                tm.insert(a, t);
                ref.text.insert(ref.offset(a), t);
                break;
            }
            case 1:
                ref.text.remove(ref.offset(a), ref.offset(b) - ref.offset(a));
                tm.deleteRange(a, b);
                break;
            case 2: {
                const QString t = randomText(rng);
                const qsizetype oa = ref.offset(a);
                ref.text.replace(oa, ref.offset(b) - oa, t);
                tm.set(a, b, t);
                break;
            }
            case 3: {
                const qsizetype off = ref.offset(a);
                tm.deleteAtLeft(a);
                if (off > 0)
                    ref.text.remove(off - 1, 1);
                break;
            }
            case 4: {
                const qsizetype off = ref.offset(a);
                tm.deleteAtRight(a);
                if (off < ref.text.size())
                    ref.text.remove(off, 1);
                break;
            }
            case 5: {
                // Move [a, b) to a target outside it.
                const Position target = randomPosition(rng, tm);
                if (target > a && target < b)
                    break;
                const qsizetype oa = ref.offset(a);
                const qsizetype ob = ref.offset(b);
                qsizetype ot = ref.offset(target);
                const QString moved = ref.text.mid(oa, ob - oa);
                ref.text.remove(oa, ob - oa);
                if (ot >= ob)
                    ot -= ob - oa;
                ref.text.insert(ot, moved);
                tm.move(a, b, target);
                break;
            }
            }
            ASSERT_EQ(tm.text(), ref.text) << "seed " << seed << " step " << step << " op " << op;
            ASSERT_EQ(tm.lineCount(), ref.lines().size());
            int longest = 0;
            for (const QString& l : ref.lines())
                longest = std::max(longest, int(l.size()));
            ASSERT_EQ(tm.maxLineLength(), longest);
        }
        const QString final = ref.text;
        while (tm.undo()) {
        }
        EXPECT_EQ(tm.text(), original) << "seed " << seed;
        while (tm.redo()) {
        }
        EXPECT_EQ(tm.text(), final) << "seed " << seed;
    }
}
