#include "code_editor/src/controllers/editor_script.h"

#include "code_editor/src/controllers/controller.h"
#include "code_editor/src/notifier/manual_timer.h"

#include <QStringList>

#include <map>

namespace code_editor {
namespace {

QString unescape(QString s)
{
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return s;
}

QString escape(QString s)
{
    s.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    return s;
}

std::optional<Key> keyByName(const QString& name)
{
    static const std::map<QString, Key> keys = {
        {"home", Key::home}, {"end", Key::end}, {"left", Key::left}, {"right", Key::right}, {"up", Key::up},
        {"down", Key::down}, {"pageup", Key::pageUp}, {"pagedown", Key::pageDown}, {"tab", Key::tab},
        {"backspace", Key::backspace}, {"delete", Key::del}, {"enter", Key::enter}, {"escape", Key::escape},
        {"a", Key::a}, {"x", Key::x}, {"c", Key::c}, {"v", Key::v}, {"f", Key::f}, {"r", Key::r},
        {"f3", Key::f3},
    };
    if (const auto it = keys.find(name); it != keys.end())
        return it->second;
    if (name.size() == 4 && name.startsWith(QLatin1String("num")) && name[3].isDigit())
        return static_cast<Key>(static_cast<int>(Key::numpad0) + name[3].digitValue());
    return std::nullopt;
}

} // namespace

QString runEditorScript(const QString& script)
{
    ManualTimerFactory timers;
    FakeKeyboardState keyboard;
    FakeClipboard clipboard;
    std::shared_ptr<FileService> doc(FileService::newFile(FileIO{}));
    doc->textManager().setTimerFactory(&timers);
    std::vector<std::unique_ptr<Controller>> panes;
    panes.push_back(std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keyboard, &clipboard, &timers}));
    int active = 0;
    QString out;

    auto press = [&](Key key, std::optional<QString> text) {
        keyboard.press(key);
        const bool handled = panes[active]->keyEvent(KeyInput{key, std::move(text)});
        keyboard.release(key);
        return handled;
    };

    const QStringList lines = script.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString cmd = line.left(space < 0 ? line.size() : space);
        const QString arg = space < 0 ? QString() : line.mid(space + 1);
        const QStringList nums = arg.split(u' ', Qt::SkipEmptyParts);
        Controller& pane = *panes[active];
        try {
            if (cmd == QLatin1String("open")) {
                panes.clear();
                doc = std::shared_ptr<FileService>(FileService::openContentSync(unescape(arg).toUtf8()));
                doc->textManager().setTimerFactory(&timers);
                panes.push_back(std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keyboard, &clipboard, &timers}));
                active = 0;
            } else if (cmd == QLatin1String("panes")) {
                const int n = std::max(1, arg.toInt());
                while (static_cast<int>(panes.size()) < n)
                    panes.push_back(std::make_unique<Controller>(doc, &ControllerParams::def, ControllerScrollers{}, EditorEnvironment{&keyboard, &clipboard, &timers}));
            } else if (cmd == QLatin1String("pane")) {
                active = std::clamp(arg.toInt(), 0, static_cast<int>(panes.size()) - 1);
            } else if (cmd == QLatin1String("key")) {
                QStringList parts = arg.toLower().split(u'+');
                const QString name = parts.takeLast();
                keyboard.control = parts.contains(QLatin1String("ctrl"));
                keyboard.shift = parts.contains(QLatin1String("shift"));
                keyboard.alt = parts.contains(QLatin1String("alt"));
                const auto key = keyByName(name);
                if (!key)
                    out += QStringLiteral("error: unknown key ") + name + u'\n';
                else
                    out += QStringLiteral("key %1: %2\n").arg(arg, press(*key, std::nullopt) ? "handled" : "not handled");
                keyboard.control = keyboard.shift = keyboard.alt = false;
            } else if (cmd == QLatin1String("type")) {
                for (const QChar c : unescape(arg))
                    press(Key::other, QString(c));
            } else if (cmd == QLatin1String("altcode")) {
                keyboard.press(Key::altLeft);
                keyboard.alt = true;
                for (const QChar c : arg)
                    if (c.isDigit())
                        press(static_cast<Key>(static_cast<int>(Key::numpad0) + c.digitValue()), std::nullopt);
                keyboard.release(Key::altLeft);
                keyboard.alt = false;
                pane.keyEvent(KeyInput{Key::altLeft, std::nullopt});
            } else if (cmd == QLatin1String("moveto") && nums.size() == 2) {
                pane.moveTo(nums[0].toInt(), nums[1].toInt());
            } else if (cmd == QLatin1String("select") && nums.size() == 4) {
                pane.select(Position(nums[0].toInt(), nums[1].toInt()), Position(nums[2].toInt(), nums[3].toInt()));
            } else if (cmd == QLatin1String("undo")) {
                pane.undo();
            } else if (cmd == QLatin1String("redo")) {
                pane.redo();
            } else if (cmd == QLatin1String("copy")) {
                pane.copy();
            } else if (cmd == QLatin1String("cut")) {
                pane.cut();
            } else if (cmd == QLatin1String("paste")) {
                pane.paste();
            } else if (cmd == QLatin1String("flush")) {
                timers.runDue();
            } else if (cmd == QLatin1String("print")) {
                timers.runDue();
                const TextManager& tm = doc->textManager();
                out += QStringLiteral("text:\n");
                tm.getAllLines().forEach([&](int i, const LineReader& l) {
                    out += QStringLiteral("  %1| %2\n").arg(i).arg(escape(l.content()));
                });
                out += QStringLiteral("undo: %1, redo: %2, changed: %3\n")
                           .arg(tm.canUndo() ? "yes" : "no", tm.canRedo() ? "yes" : "no", tm.changed() ? "yes" : "no");
                for (int i = 0; i < static_cast<int>(panes.size()); ++i) {
                    Controller& p = *panes[i];
                    out += QStringLiteral("pane %1%2: cursor %3, selection %4\n")
                               .arg(i)
                               .arg(i == active ? "*" : "")
                               .arg(p.cursor().position().toString(),
                                    p.selection().hasSelection() ? p.selection().toString() : QStringLiteral("none"));
                }
            } else {
                out += QStringLiteral("error: unknown command ") + line + u'\n';
            }
        } catch (const std::exception& e) {
            out += QStringLiteral("error: ") + QString::fromUtf8(e.what()) + u'\n';
        }
    }
    return out;
}

} // namespace code_editor
