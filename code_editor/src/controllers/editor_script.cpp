/*
 * Drives an editor tab from a text script without a window and returns a printed log.
 * runEditorScript makes a Session, whose run method feeds the script line by line to command; that
 * refreshes the scroll layout, then acts on the tab, the documents or the fakes. Keyboard,
 * clipboard, timers and clock are fakes owned by the Session and handed to each tab through env_,
 * so their time moves only when the script says so. A command that fails adds an error line and a
 * count, and the next line still runs.
 */
#include "code_editor/src/controllers/editor_script.h"

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/find/find_history.h"
#include "code_editor/notifier/manual_timer.h"

#include <QStringList>

#include <map>

namespace code_editor {
namespace {

// The simulated view: 400 / 20 = 20 rows are visible, and layout leaves a single pane 800 - 30 - 5
// = 765 px for its text.
constexpr double areaWidth = 800;
constexpr double areaHeight = 400;
constexpr double rowHeight = 20;
constexpr double cellWidth = 10;
constexpr double gutterWidth = 30;

// Three replacements run one after the other over the whole string. The backslash has no escape of
// its own, and other sequences stay as written.
QString unescape(QString s)
{
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    s.replace(QStringLiteral("\\s"), QStringLiteral(" "));
    return s;
}

// Keeps each document line on one output line; spaces and backslashes print unchanged.
QString escape(QString s)
{
    s.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    s.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    return s;
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// Ten significant digits without trailing zeros, so an offset of 120.0 prints as 120.
QString number(double v)
{
    return QString::number(v, 'g', 10);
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
    // num7 becomes numpad0 + 7, which needs the ten keypad values of Key to be consecutive. The
    // length test rejects num10.
    if (name.size() == 4 && name.startsWith(QLatin1String("num")) && name[3].isDigit())
        return static_cast<Key>(static_cast<int>(Key::numpad0) + name[3].digitValue());
    return std::nullopt;
}

// One script run with all its state. The tab has at least one pane from the constructor on:
// singleSync adds one, multi is refused without documents, and panes is clamped to 1 or more. The
// methods rely on this when they dereference the active pane, divide by the pane count or read the
// first pane.
class Session {
public:
    Session()
    {
        // FindHistory is shared by the whole process, so it is emptied to keep an earlier script's
        // searches out of this run.
        FindHistory::instance().clear();
        // This first document is not put in docs_, so multi has nothing to list until open or doc
        // has run.
        tab_ = EditorController::singleSync(provider(), makeDoc(QString()), env_);
    }

    QString run(const QString& script)
    {
        for (const QString& raw : script.split(u'\n')) {
            // Trimming drops blanks at both ends, which is why a last space must be written as \s.
            // A # marks a comment only at the start of the line.
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // An exception ends only the command that threw; whatever it had already changed
            // stays.
            try {
                command(line);
            } catch (const std::exception& e) {
                error(QString::fromUtf8(e.what()));
            }
        }
        return out_;
    }

    int failedCommands() const { return failedCommands_; }

private:
    // A command that could not run: said in the output, and counted.
    void error(const QString& text)
    {
        out_ += QStringLiteral("error: ") + text + u'\n';
        ++failedCommands_;
    }

    // The callback reads params_ at each call, so deny and dragging take effect without building a
    // new tab. It holds this, so a tab must not outlive the Session.
    ControllerParamsProvider provider()
    {
        return [this] { return params_; };
    }

    // The document is given the Session's timers, so its timer callbacks wait for wait, flush or
    // print.
    std::shared_ptr<FileService> makeDoc(const QString& text)
    {
        FileIO io;
        io.favUtf8 = true;
        std::shared_ptr<FileService> doc(FileService::openContentSync(text.toUtf8(), io));
        doc->textManager().setTimerFactory(&timers_);
        return doc;
    }

    void setTab(std::unique_ptr<EditorController> tab)
    {
        tab_.reset(); // the old panes leave the documents before new ones arrive
        tab_ = std::move(tab);
        layout();
    }

    Controller& active() { return *tab_->activeController(); }

    // The view's part: every pane's scroll controllers laid out over the
    // editor area (equal columns), as a bound view would keep them.
    void layout()
    {
        const auto panes = tab_->controllers();
        const double paneWidth = areaWidth / static_cast<double>(panes.size());
        for (Controller* p : panes) {
            for (ItemScrollController* v : {static_cast<ItemScrollController*>(&p->scrollController()),
                                            static_cast<ItemScrollController*>(&p->numberScrollController())}) {
                // Layout runs before each command, so most controllers met here may already be
                // attached.
                if (!v->isAttached())
                    v->attach();
                v->setLayout(p->lineCount(), rowHeight * p->lineCount(), areaHeight);
            }
            ItemScrollController& h = p->horizontalScrollController();
            if (!h.isAttached())
                h.attach();
            // The longest line of the whole tab, not of this pane, sets the extent, so panes that
            // scroll together have equal ranges. Two panes give a viewport of 400 - 30 - 5 = 365
            // px.
            const int cols = tab_->maxLineLength();
            h.setLayout(cols, cellWidth * cols, paneWidth - gutterWidth - 5);
        }
        LinkedScrollController& bar = tab_->horizontalScrollbarController();
        if (!bar.isAttached())
            bar.attach();
        const int cols = tab_->maxLineLength();
        bar.setLayout(cols, cellWidth * cols, paneWidth - gutterWidth - 5);
    }

    // The key is down in the fake keyboard while keyEvent runs, so code that asks for the keyboard
    // state sees what the event says.
    bool press(Key key, std::optional<QString> text)
    {
        keyboard_.press(key);
        const bool handled = active().keyEvent(KeyInput{key, std::move(text)});
        keyboard_.release(key);
        return handled;
    }

    void pointer(const QString& cmd, const QStringList& args)
    {
        if (args.size() < 2) {
            error(cmd + QStringLiteral(" needs X Y"));
            return;
        }
        const QPointF at(args[0].toDouble(), args[1].toDouble());
        const QSizeF area(areaWidth, areaHeight);
        const auto gutter = [](const Controller&) { return gutterWidth; };
        if (cmd == QLatin1String("press") || cmd == QLatin1String("click")) {
            // Shift and left Ctrl are held for the press alone. A click takes both this branch and
            // the release branch, at the same point, and releases without them.
            keyboard_.shift = args.contains(QLatin1String("shift"));
            if (args.contains(QLatin1String("lctrl")))
                keyboard_.press(Key::controlLeft);
            tab_->panStartMulti(focus_, at, area, gutter, measure_, rowHeight, args.contains(QLatin1String("secondary")));
            keyboard_.shift = false;
            keyboard_.release(Key::controlLeft);
        }
        if (cmd == QLatin1String("drag"))
            tab_->panUpdateMulti(at, area, gutter, measure_, rowHeight);
        if (cmd == QLatin1String("release") || cmd == QLatin1String("click"))
            tab_->panEndMulti(at, area, gutter, measure_, rowHeight);
    }

    void command(const QString& line)
    {
        const qsizetype space = line.indexOf(u' ');
        // The command ends at the first space. arg keeps the rest with its inner spacing, for
        // commands that take text, while args holds the same rest cut into words: "type a  b" has
        // both spaces in arg but only a and b in args.
        const QString cmd = line.left(space < 0 ? line.size() : space);
        const QString arg = space < 0 ? QString() : line.mid(space + 1);
        const QStringList args = arg.split(u' ', Qt::SkipEmptyParts);
        // The previous command may have changed line counts or lengths, so the extents are
        // refreshed before this one scrolls or points.
        layout();
        if (cmd == QLatin1String("open")) {
            docs_.clear();
            docs_.push_back(makeDoc(unescape(arg)));
            setTab(EditorController::singleSync(provider(), docs_[0], env_));
        } else if (cmd == QLatin1String("doc")) {
            docs_.push_back(makeDoc(unescape(arg)));
        } else if (cmd == QLatin1String("multi")) {
            std::vector<std::shared_ptr<FileService>> list;
            for (const QString& a : args) {
                bool ok = false;
                const int i = a.toInt(&ok);
                // Words that are not a valid document number, the sync options among them, are
                // passed over. With two documents, "multi 0 0 1" gives three panes, two of them on
                // document 0.
                if (ok && i >= 0 && i < static_cast<int>(docs_.size()))
                    list.push_back(docs_[i]);
            }
            if (list.empty()) {
                error(QStringLiteral("multi needs documents"));
                return;
            }
            setTab(EditorController::multi(provider(), list, args.contains(QLatin1String("vsync")),
                                           !args.contains(QLatin1String("nohsync")), env_));
        } else if (cmd == QLatin1String("panes")) {
            // A missing or unreadable number reads as 0 and so becomes one pane.
            const int n = std::clamp(arg.toInt(), 1, 16);
            const auto doc = tab_->controllers()[0]->sharedFileService();
            setTab(EditorController::multi(provider(), std::vector<std::shared_ptr<FileService>>(n, doc), false, true,
                                           env_));
        } else if (cmd == QLatin1String("duplicate")) {
            setTab(tab_->duplicate());
        } else if (cmd == QLatin1String("pane")) {
            tab_->_activeIdx(std::clamp(arg.toInt(), 0, static_cast<int>(tab_->controllers().size()) - 1));
        } else if (cmd == QLatin1String("deny")) {
            params_.denySearchLoop = arg == QLatin1String("on");
        } else if (cmd == QLatin1String("dragging")) {
            params_.enableSelectionDragging = arg == QLatin1String("on");
        } else if (cmd == QLatin1String("key")) {
            QStringList parts = arg.toLower().split(u'+');
            // In ctrl+shift+f the last part, f, is the key and the others are modifiers. Plain
            // ctrl sets just the control flag, while lctrl and rctrl hold down one particular key.
            const QString name = parts.takeLast();
            keyboard_.control = parts.contains(QLatin1String("ctrl"));
            if (parts.contains(QLatin1String("lctrl")))
                keyboard_.press(Key::controlLeft);
            if (parts.contains(QLatin1String("rctrl")))
                keyboard_.press(Key::controlRight);
            keyboard_.shift = parts.contains(QLatin1String("shift"));
            keyboard_.alt = parts.contains(QLatin1String("alt"));
            const auto key = keyByName(name);
            if (!key)
                error(QStringLiteral("unknown key ") + name);
            else
                out_ += QStringLiteral("key %1: %2\n").arg(arg, press(*key, std::nullopt) ? "handled" : "not handled");
            // Reached after an unknown key too, or its modifiers would leak into the next command.
            keyboard_.control = keyboard_.shift = keyboard_.alt = false;
            keyboard_.release(Key::controlLeft);
            keyboard_.release(Key::controlRight);
        } else if (cmd == QLatin1String("type")) {
            // Each character goes out as text under Key::other, so a \n here is typed text and not
            // the Enter key.
            for (const QChar c : unescape(arg))
                press(Key::other, QString(c));
        } else if (cmd == QLatin1String("altcode")) {
            // For altcode 65 the controller gets numpad6 and numpad5 with Alt down. Alt is let go
            // in the fake keyboard before the last event, so that event reads as its release.
            keyboard_.press(Key::altLeft);
            keyboard_.alt = true;
            for (const QChar c : arg)
                if (c.isDigit())
                    press(static_cast<Key>(static_cast<int>(Key::numpad0) + c.digitValue()), std::nullopt);
            keyboard_.release(Key::altLeft);
            keyboard_.alt = false;
            active().keyEvent(KeyInput{Key::altLeft, std::nullopt});
        } else if (cmd == QLatin1String("moveto") && args.size() == 2) {
            // A wrong number of arguments fails the test above and ends in the unknown command
            // branch; select works the same way.
            active().moveTo(args[0].toInt(), args[1].toInt());
        } else if (cmd == QLatin1String("select") && args.size() == 4) {
            active().select(Position(args[0].toInt(), args[1].toInt()), Position(args[2].toInt(), args[3].toInt()));
        } else if (cmd == QLatin1String("undo")) {
            active().undo();
        } else if (cmd == QLatin1String("redo")) {
            active().redo();
        } else if (cmd == QLatin1String("copy")) {
            active().copy();
        } else if (cmd == QLatin1String("cut")) {
            active().cut();
        } else if (cmd == QLatin1String("paste")) {
            active().paste();
        } else if (cmd == QLatin1String("selectall")) {
            active().selectAll(true);
        } else if (cmd == QLatin1String("press") || cmd == QLatin1String("drag") || cmd == QLatin1String("release")
                   || cmd == QLatin1String("click")) {
            pointer(cmd, args);
        } else if (cmd == QLatin1String("wait")) {
            const std::chrono::milliseconds ms(std::max(0, arg.toInt()));
            // The clock moves first, so callbacks fired by timers_ already read the new time.
            clock_.advance(ms);
            timers_.advance(ms);
        } else if (cmd == QLatin1String("scroll")) {
            active().scrollController().jumpTo(arg.toDouble());
        } else if (cmd == QLatin1String("find")) {
            active().find(true);
            if (!args.isEmpty()) {
                FindData data;
                // Only the first word is the search text, so a space inside it must be written as
                // \s, as in "find foo\sbar case".
                data.text = unescape(args[0]);
                data.regex = args.contains(QLatin1String("regex"));
                data.word = args.contains(QLatin1String("word"));
                data.caseSensitive = args.contains(QLatin1String("case"));
                active().doFind(data);
            }
        } else if (cmd == QLatin1String("replacebar")) {
            active().replace(true);
        } else if (cmd == QLatin1String("next")) {
            active().onFindNext();
        } else if (cmd == QLatin1String("prev")) {
            active().onFindPrevious();
        } else if (cmd == QLatin1String("replace")) {
            active().onReplace(unescape(arg));
        } else if (cmd == QLatin1String("replaceall")) {
            active().onReplaceAll(focus_, unescape(arg));
        } else if (cmd == QLatin1String("flush")) {
            timers_.runDue();
        } else if (cmd == QLatin1String("print")) {
            // Due callbacks run first so that the printed state includes their effects.
            timers_.runDue();
            print(arg == QLatin1String("scroll"));
        } else {
            error(QStringLiteral("unknown command ") + line);
        }
    }

    void print(bool scroll)
    {
        const auto panes = tab_->controllers();
        std::vector<const FileService*> shown;
        for (Controller* p : panes) {
            // Panes may share a document, which is then printed once, at the first pane that shows
            // it.
            if (std::find(shown.begin(), shown.end(), &p->fileService()) != shown.end())
                continue;
            shown.push_back(&p->fileService());
            const TextManager& tm = p->document();
            out_ += allSameDoc(panes) ? QStringLiteral("text:\n")
                        : QStringLiteral("text of document %1:\n").arg(docIndex(&p->fileService()));
            tm.getAllLines().forEach([&](int i, const LineReader& l) {
                // The line goes in with the last arg call, so a %1 inside the document is printed
                // and not taken for a placeholder.
                out_ += QStringLiteral("  %1| %2\n").arg(i).arg(escape(l.content()));
            });
            out_ += QStringLiteral("undo: %1, redo: %2, changed: %3\n")
                        .arg(yesNo(tm.canUndo()), yesNo(tm.canRedo()), yesNo(tm.changed()));
        }
        for (int i = 0; i < static_cast<int>(panes.size()); ++i) {
            Controller& p = *panes[i];
            out_ += QStringLiteral("pane %1%2: cursor %3, selection %4\n")
                        .arg(i)
                        .arg(i == tab_->activeIdx() ? "*" : "")
                        .arg(p.cursor().position().toString(),
                             p.selection().hasSelection() ? p.selection().toString() : QStringLiteral("none"));
            const FindController& f = p.findController();
            if (p.searchMode() != SearchMode::none || f.data()) {
                out_ += QStringLiteral("  find: %1").arg(toString(p.searchMode()));
                if (f.data())
                    out_ += QStringLiteral(", \"%1\"").arg(escape(f.data()->text));
                // The index counts from 0, so index 2 among 5 results prints as "3 of 5"; without
                // results it prints "0 of 0".
                out_ += QStringLiteral(", %1 of %2, loopReached %3").arg(f.resultCount() ? f.currentIndex() + 1 : 0).arg(f.resultCount()).arg(yesNo(f.loopReached()));
                if (f.error())
                    out_ += QStringLiteral(", error: ") + f.error()->message;
                out_ += u'\n';
            }
            if (scroll)
                out_ += QStringLiteral("  scroll: text %1, numbers %2, horizontal %3\n")
                            .arg(number(p.scrollController().offset()), number(p.numberScrollController().offset()),
                                 number(p.horizontalScrollController().offset()));
        }
    }

    bool allSameDoc(const std::vector<Controller*>& panes) const
    {
        for (Controller* p : panes)
            if (&p->fileService() != &panes[0]->fileService())
                return false;
        return true;
    }

    // Compares addresses, not content, and gives -1 for a document that is not in docs_.
    int docIndex(const FileService* fs) const
    {
        for (int i = 0; i < static_cast<int>(docs_.size()); ++i)
            if (docs_[i].get() == fs)
                return i;
        return -1;
    }

    // The order of these members matters. They are destroyed from last to first, so tab_ goes
    // before docs_, and both go before params_ and the fakes they rely on.
    ManualTimerFactory timers_;
    FakeKeyboardState keyboard_;
    FakeClipboard clipboard_;
    FakeClock clock_;
    EditorEnvironment env_{&keyboard_, &clipboard_, &timers_, &clock_};
    MonospaceTextMeasure measure_{cellWidth, 4};
    FocusNode focus_;
    ControllerParams params_;
    std::vector<std::shared_ptr<FileService>> docs_;
    std::unique_ptr<EditorController> tab_;
    QString out_;
    int failedCommands_ = 0;
};

} // namespace

QString runEditorScript(const QString& script, int* failedCommands)
{
    // A fresh Session for each call, so no document, clipboard content or option carries over from
    // one script to the next.
    Session session;
    QString out = session.run(script);
    if (failedCommands)
        *failedCommands = session.failedCommands();
    return out;
}

} // namespace code_editor
