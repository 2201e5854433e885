/*
 * Lists the packages the program is built from and shows them, with their licence texts, in an
 * about widget. The data starts in builtInDependencies(), or in any Dependencies value the caller
 * passes, and About keeps its own copy. About shows one row per group (direct, development,
 * transitive); opening a row starts showDeps(), whose dialog lists the group as one _DependencyRow
 * per package. From there the user reaches the licence, read from its asset only on the click, or
 * the package details. Click handlers work on copies, so they do not depend on the lists they were
 * built from. AboutSettingsPage wraps the same widget for the settings.
 */
#include "veltraui/about/about.h"

#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include <stdexcept>

namespace veltraui {

// The order is fixed: sdk first, then own, then hosted, each in its stored order. Nothing is
// sorted or merged, so a package present in two lists appears twice.
std::vector<Package> DependenciesGroup::all() const {
    std::vector<Package> out = sdk;
    out.insert(out.end(), own.begin(), own.end());
    out.insert(out.end(), hosted.begin(), hosted.end());
    return out;
}

// Matches the source string exactly. "git" and "path" share one badge; anything else, "hosted"
// included, gives no badge.
std::optional<QString> sourceBadge(const Package &p) {
    if (p.source == QLatin1String("sdk")) return QStringLiteral("SDK");
    if (p.source == QLatin1String("git") || p.source == QLatin1String("path")) return QStringLiteral("Veltra");
    return std::nullopt;
}

// The "\r\n" pair goes first so that it becomes one space: "a\r\nb" gives "a b", while replacing
// the single characters first would leave two spaces.
QString oneLine(const QString &d) {
    QString s = d;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// A package without an asset is a normal case and gives the kit's "no licence" text. An asset that
// is named but cannot be opened throws instead, and the caller has to catch it.
QString licenseText(const Package &p) {
    if (!p.licenseAsset) return kitTexts().aboutNoLicense;
    // Comes before the file is opened, since _pkg() builds paths into the Qt resource system
    // (":/...").
    ensureKitResources();
    QFile f(*p.licenseAsset);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("licence asset not found: " + p.licenseAsset->toStdString());
    }
    QStringDecoder utf8(QStringDecoder::Utf8);  // replaces malformed sequences
    return utf8(f.readAll());
}

namespace {

// With `licence` false the asset stays unset, which licenseText() answers with its fallback text.
// Otherwise the path follows from the name: "fmt" gives ":/assets/licenses/fmt.license.txt", so
// renaming a package here means renaming its asset too.
Package _pkg(QString name, QString description, QString version, QString source, QStringList deps = {},
             std::optional<QString> homepage = std::nullopt, bool licence = true) {
    Package p;
    // Copied, not moved like the other arguments, because the asset path below still reads it.
    p.name = name;
    p.description = std::move(description);
    p.version = std::move(version);
    p.source = std::move(source);
    p.dependencies = std::move(deps);
    p.homepage = std::move(homepage);
    if (licence) p.licenseAsset = QStringLiteral(":/assets/licenses/%1.license.txt").arg(name);
    return p;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and later calls cost nothing. The initialisation of a function-local static is thread-safe.
const Dependencies &builtInDependencies() {
    static const Dependencies deps = [] {
        Dependencies d;
        // The version comes from qVersion(), the Qt library loaded at run time; apart from qt6svg,
        // the other entries carry fixed strings that are edited by hand.
        d.direct.sdk = {_pkg(QStringLiteral("qt6"),
                             QStringLiteral("Qt 6 application framework\nCore, Gui, Widgets, Network, Concurrent"),
                             QString::fromLatin1(qVersion()), QStringLiteral("sdk"), {},
                             QStringLiteral("https://www.qt.io"))};
        const QStringList own{QStringLiteral("code_editor"), QStringLiteral("compare"), QStringLiteral("hexviewer"),
                              QStringLiteral("gcode"), QStringLiteral("dncsdk"), QStringLiteral("ravik"),
                              QStringLiteral("explorer"), QStringLiteral("shared_dnc"), QStringLiteral("veltralogger"),
                              QStringLiteral("veltraui"), QStringLiteral("single_instance")};
        for (const QString &n : own) {
            // These have "path" as source, so they get the "Veltra" badge, and the last argument
            // leaves them without a licence asset.
            d.direct.own.push_back(_pkg(n, QStringLiteral("Veltra Edit library %1").arg(n),
                                        QStringLiteral("1.0.0"), QStringLiteral("path"), {QStringLiteral("qt6")},
                                        std::nullopt, false));
        }
        d.direct.hosted = {
            _pkg(QStringLiteral("qt6svg"), QStringLiteral("Qt SVG rendering"), QString::fromLatin1(qVersion()),
                 QStringLiteral("hosted"), {QStringLiteral("qt6")}),
            _pkg(QStringLiteral("qcoro"), QStringLiteral("C++20 coroutines for Qt"), QStringLiteral("0.8.0"),
                 QStringLiteral("hosted"), {QStringLiteral("qt6")}),
            _pkg(QStringLiteral("grpc"), QStringLiteral("gRPC C++ runtime"), QStringLiteral("1.51"),
                 QStringLiteral("hosted"),
                 {QStringLiteral("protobuf"), QStringLiteral("abseil"), QStringLiteral("openssl"), QStringLiteral("c-ares"),
                  QStringLiteral("re2")}),
            _pkg(QStringLiteral("protobuf"), QStringLiteral("Protocol Buffers runtime"), QStringLiteral("3.21"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("spdlog"), QStringLiteral("Fast C++ logging library"), QStringLiteral("1.10"),
                 QStringLiteral("hosted"), {QStringLiteral("fmt")}),
            _pkg(QStringLiteral("nlohmann_json"), QStringLiteral("JSON for Modern C++"), QStringLiteral("3.11"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("fluentui_svg_icons"), QStringLiteral("Fluent System Icons (SVG), MIT licence"),
                 QStringLiteral("1.1.343"), QStringLiteral("hosted")),
            _pkg(QStringLiteral("jetbrains_mono"), QStringLiteral("JetBrains Mono typeface\nSIL Open Font License"),
                 QStringLiteral("2.304"), QStringLiteral("hosted")),
            _pkg(QStringLiteral("dejavu_fonts"), QStringLiteral("DejaVu Sans typeface"), QStringLiteral("2.37"),
                 QStringLiteral("hosted")),
        };
        d.development.hosted = {
            _pkg(QStringLiteral("googletest"), QStringLiteral("Google Test and Google Mock"), QStringLiteral("1.12"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("cmake"), QStringLiteral("Build system generator"), QStringLiteral("3.25"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("ninja"), QStringLiteral("Small build system"), QStringLiteral("1.11"),
                 QStringLiteral("hosted")),
        };
        // Packages that are here only because a direct one names them: fmt through spdlog, the
        // others through grpc. protobuf is also named by grpc but stays in the direct list.
        d.transitive.hosted = {
            _pkg(QStringLiteral("fmt"), QStringLiteral("Formatting library"), QStringLiteral("9.1"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("abseil"), QStringLiteral("Abseil C++ common libraries"), QStringLiteral("20220623"),
                 QStringLiteral("hosted")),
            // gRPC's own dependencies, linked into the program with it.
            _pkg(QStringLiteral("openssl"), QStringLiteral("TLS and cryptography library"), QStringLiteral("3.0"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("c-ares"), QStringLiteral("Asynchronous DNS resolver"), QStringLiteral("1.18"),
                 QStringLiteral("hosted")),
            _pkg(QStringLiteral("re2"), QStringLiteral("Regular expression library"), QStringLiteral("20220601"),
                 QStringLiteral("hosted")),
        };
        return d;
    }();
    return deps;
}

namespace {

// One package as a row: optional source badge, name over a shortened description, version, licence
// button and details button.
class _DependencyRow : public QWidget {
public:
    _DependencyRow(const Package &p, bool sourceColumn) : _package(p) {
        // _DependenciesDialog::build() counts on the same 55 pixels per row for its height; change
        // both together.
        setFixedHeight(55);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        if (sourceColumn) {
            // The box is added even when the package has no badge, so that the names stay aligned
            // down the list.
            auto *box = new QWidget(this);
            box->setFixedWidth(60);
            auto *bl = new QHBoxLayout(box);
            bl->setContentsMargins(0, 0, 0, 0);
            if (auto b = sourceBadge(p)) bl->addWidget(new Badge(*b), 0, Qt::AlignCenter);
            row->addWidget(box);
        }
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *name = new QLabel(p.name, this);
        name->setFont(ThemeManager::uiFont(10, QFont::DemiBold));
        texts->addWidget(name);
        auto *desc = new QLabel(this);
        desc->setObjectName(QStringLiteral("description"));
        // Line breaks are flattened before eliding, as the row has room for one line of
        // description. The cut is made once, at 260 pixels in the label's own font, and does not
        // follow later resizing.
        desc->setText(QFontMetrics(desc->font()).elidedText(oneLine(p.description), Qt::ElideRight, 260));
        QPalette pal = desc->palette();
        pal.setColor(QPalette::WindowText, theme().textSecondary);
        desc->setPalette(pal);
        texts->addWidget(desc);
        row->addLayout(texts, 1);
        row->addWidget(new Badge(p.version));
        auto *licence = makeButton(kitTexts().aboutLicense);
        licence->setMinimumWidth(0);
        // The handlers capture this copy because `p` is a reference into the temporary list the
        // dialog loops over, which is gone by the time a button is clicked.
        Package copy = p;
        QObject::connect(licence, &QPushButton::clicked, licence, [copy] {
            QString text;
            // licenseText() throws for an asset that cannot be opened, and Qt does not support
            // exceptions leaving a slot, so it ends here with a warning in the log.
            try {
                text = licenseText(copy);
            } catch (const std::exception &e) {
                qWarning("veltraui: %s", e.what());
                return;  // an error of the action: no dialog
            }
            runDetached(showInfoDialog(copy.name, text), "licence dialog");
        });
        row->addWidget(licence);
        row->addSpacing(10);
        auto *more = new QToolButton(this);
        more->setAutoRaise(true);
        more->setIcon(glyphIcon(glyph::add, theme().textPrimary, 16));
        // The content is built anew on every click. Unlike the row, it shows the whole
        // description, wrapped and with its own line breaks; an empty description leaves out both
        // the label and the gap below it.
        QObject::connect(more, &QToolButton::clicked, more, [copy] {
            auto *content = new QWidget();
            auto *col = new QVBoxLayout(content);
            col->setContentsMargins(0, 0, 0, 0);
            if (!copy.description.isEmpty()) {
                auto *d = new QLabel(copy.description);
                d->setWordWrap(true);
                col->addWidget(d);
                col->addSpacing(10);
            }
            if (!copy.dependencies.isEmpty()) {
                col->addWidget(new QLabel(kitTexts().aboutRef));
                for (const QString &dep : copy.dependencies) {
                    auto *l = new QLabel(QStringLiteral("- ") + dep);
                    l->setContentsMargins(10, 0, 0, 0);
                    col->addWidget(l);
                }
            } else {
                col->addWidget(new QLabel(kitTexts().aboutNoDependencies));
            }
            runDetached(showInfoWidgetDialog(copy.name, content), "package details");
        });
        row->addWidget(more);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme().dark ? QColor(0x32, 0x31, 0x30) : QColor(0xED, 0xEB, 0xE9));
        // Two pixels are left free above and below, so a 55 pixel row paints a 51 pixel panel. The
        // list has no spacing of its own; these margins make the 4 pixel gap between neighbours.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 4, 4);
    }

private:
    Package _package;
};

// Shows the packages of one group. There is nothing to choose, hence the std::monostate result and
// the empty value that Ok confirms with.
class _DependenciesDialog : public DialogWidget<std::monostate> {
public:
    _DependenciesDialog(QString name, DependenciesGroup group) : _name(std::move(name)), _group(std::move(group)) {}
    QWidget *build(Cancel, Confirm confirm) override {
        auto *list = new QWidget();
        auto *col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 8, 0);
        col->setSpacing(0);
        for (const auto &p : _group.all()) col->addWidget(new _DependencyRow(p, _group.hasSourceColumn()));
        col->addStretch(1);
        auto *area = new QScrollArea();
        area->setWidget(list);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        // Small groups get just the height of their rows: a length of 3 gives 165. From 8 rows on
        // (440) the minimum stays at 400 and the rest scrolls.
        area->setMinimumHeight(std::min(400, 55 * _group.length()));
        area->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget(), which switches the list's background filling on. With both
        // fills off, the card's own background shows behind the rows.
        list->setAutoFillBackground(false);
        auto *ok = makeButton(QStringLiteral("Ok"), QStringLiteral("filled"));
        QObject::connect(ok, &QPushButton::clicked, ok, [confirm] { confirm(std::nullopt); });
        QWidget *card = makeContentDialog(_name, area, {ok}, 600);
        card->setMaximumHeight(600);
        return card;
    }

private:
    QString _name;
    DependenciesGroup _group;
};

}  // namespace

// Lays out the header (logo, name, version, changelog button) and below it one row per dependency
// group.
About::About(QString name, QString version, QPixmap logo, std::function<void()> onChangelog, Dependencies deps,
             QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)) {
    const KitTexts &tx = kitTexts();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    // A null pixmap leaves out the logo and its gap. Otherwise the width becomes 60 and the height
    // keeps the proportion: 120 x 80 turns into 60 x 40.
    if (!logo.isNull()) {
        auto *l = new QLabel(this);
        l->setPixmap(logo.scaledToWidth(60, Qt::SmoothTransformation));
        header->addWidget(l, 0, Qt::AlignBottom);
        header->addSpacing(10);
    }
    auto *names = new QVBoxLayout();
    auto *n = new QLabel(name, this);
    n->setFont(ThemeManager::uiFont(26, QFont::Bold));
    names->addWidget(n);
    auto *v = new QLabel(QStringLiteral("v") + version, this);
    v->setFont(ThemeManager::uiFont(8.5));
    names->addWidget(v);
    header->addLayout(names);
    header->addStretch(1);
    auto *changelog = makeButton(QStringLiteral("Changelog"));
    connect(changelog, &QPushButton::clicked, this, [onChangelog] {
        // The callback is optional; calling an empty std::function would throw.
        if (onChangelog) onChangelog();
    });
    header->addWidget(changelog, 0, Qt::AlignBottom);
    col->addLayout(header);
    auto *heading = new QLabel(tx.aboutDependencies, this);
    heading->setFont(ThemeManager::uiFont(12, QFont::DemiBold));
    col->addWidget(heading);
    // The pointers refer to the member, not to the moved-from `deps` parameter, and are used only
    // within this constructor.
    const std::pair<QString, const DependenciesGroup *> groups[] = {
        {tx.aboutDirect, &_deps.direct}, {tx.aboutDev, &_deps.development}, {tx.aboutTransitive, &_deps.transitive}};
    for (const auto &[groupName, group] : groups) {
        auto *extra = new QWidget();
        auto *er = new QHBoxLayout(extra);
        er->setContentsMargins(0, 0, 0, 0);
        er->addWidget(new QLabel(groupName));
        auto *badge = new Badge(QString::number(group->length()));
        badge->setObjectName(QStringLiteral("groupLength"));
        er->addWidget(badge);
        er->addStretch(1);
        // The array ends with the constructor, so the handler gets its own copies of the group and
        // its name.
        DependenciesGroup copy = *group;
        QString nameCopy = groupName;
        // Becomes null when the widget is destroyed, so a handler called after that does nothing.
        QPointer<About> self(this);
        auto *row = new ButtonInput(std::nullopt, extra, tx.aboutShow, nullptr, [self, nameCopy, copy] {
            if (self) runDetached(self->showDeps(nameCopy, copy), "dependencies dialog");
        });
        row->setMaximumWidth(800);
        col->addWidget(row);
    }
}

// The arguments are taken by value because they must live in the coroutine's frame: the click
// handler that started it returns while the dialog is still open. The body touches no member, so
// it does not need the widget once it runs.
QCoro::Task<void> About::showDeps(QString groupName, DependenciesGroup group) {
    const DialogOptions shownWith{true, nullptr};
    co_await showDialog<std::monostate>(std::make_shared<_DependenciesDialog>(groupName, group), shownWith);
}

// Only stores the values; the About widget is made in buildContent().
AboutSettingsPage::AboutSettingsPage(QString name, QString version, QPixmap logo, std::function<void()> onChangelog,
                                     Dependencies deps, QWidget *parent)
    : SettingsPage(parent), _name(std::move(name)), _version(std::move(version)), _logo(std::move(logo)),
      _onChangelog(std::move(onChangelog)), _deps(std::move(deps)) {}

QString AboutSettingsPage::title() const { return kitTexts().aboutTitle; }

// The colour is read from the theme at each call, so an icon fetched earlier keeps the colour it
// was made with.
QIcon AboutSettingsPage::icon() const { return glyphIcon(glyph::info, theme().textPrimary, 16); }

void AboutSettingsPage::buildContent(QVBoxLayout *column) {
    // Passes copies and leaves the members intact, so the content can be built again.
    column->addWidget(new About(_name, _version, _logo, _onChangelog, _deps));
}

}  // namespace veltraui
