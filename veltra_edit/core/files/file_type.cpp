/*
 * Gives each syntax kind a fixed name, a label and a newly built highlighter, and picks a kind
 * from a tab's title. A title goes through titleExtension, and fileTypeForTitle looks the result
 * up in the association it is given; the resulting type can then build the highlighter. Nothing is
 * cached, and the only shared state is the set of constants.
 */
#include "veltra_edit/core/files/file_type.h"

#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/highlight/heidenhain_highlighter.h"
#include "code_editor/highlight/siemens_highlighter.h"
#include "code_editor/highlight/template_highlighter.h"
#include "code_editor/highlight/visual_basic_highlighter.h"
#include "veltra_edit/i18n/strings.g.h"

#include <QFileInfo>

namespace veltra_edit {

// The constexpr constructor makes these constant-initialized, so static initializers elsewhere can
// already read them.
const FileType FileType::none{Kind::none};
const FileType FileType::gcode{Kind::gcode};
const FileType FileType::heidenhain{Kind::heidenhain};
const FileType FileType::siemens{Kind::siemens};
const FileType FileType::visualbasic{Kind::visualbasic};
const FileType FileType::template_{Kind::template_};

std::vector<FileType> FileType::values() { return {none, gcode, heidenhain, siemens, visualbasic, template_}; }

// Compares through name(), so the strings there decide what is accepted: "template" matches,
// "template_" and "Gcode" do not.
std::optional<FileType> FileType::fromName(const QString &name) {
    for (const FileType &t : values())
        if (t.name() == name) return t;
    return std::nullopt;
}

QString FileType::name() const {
    switch (_kind) {
    case Kind::none: return QStringLiteral("none");
    case Kind::gcode: return QStringLiteral("gcode");
    case Kind::heidenhain: return QStringLiteral("heidenhain");
    case Kind::siemens: return QStringLiteral("siemens");
    case Kind::visualbasic: return QStringLiteral("visualbasic");
    case Kind::template_: return QStringLiteral("template");
    }
    return {};
}

QString FileType::label() const {
    switch (_kind) {
    case Kind::none: return i18n::t().base.templateTypes.kDefault;
    case Kind::gcode: return i18n::t().base.templateTypes.gcode;
    case Kind::heidenhain: return QStringLiteral("Heidenhain");
    case Kind::siemens: return QStringLiteral("Siemens");
    case Kind::visualbasic: return QStringLiteral("Visual Basic");
    case Kind::template_: return QStringLiteral("Template");
    }
    return {};
}

std::unique_ptr<code_editor::Highlighter> FileType::createHighlighter(bool dark) const {
    switch (_kind) {
    case Kind::none: return std::make_unique<code_editor::DefaultHighlighter>();
    case Kind::gcode: return std::make_unique<code_editor::GCodeHighlighter>(dark);
    case Kind::heidenhain: return std::make_unique<code_editor::HeidenhainHighlighter>(dark);
    case Kind::siemens: return std::make_unique<code_editor::SiemensHighlighter>(dark);
    case Kind::visualbasic: return std::make_unique<code_editor::VisualBasicHighlighter>(dark);
    case Kind::template_: return std::make_unique<code_editor::TemplateHighlighter>(dark);
    }
    return std::make_unique<code_editor::DefaultHighlighter>();
}

ExtensionAssociation defaultAssociation() {
    return {{FileType::gcode, {QStringLiteral(".anc")}},
            {FileType::heidenhain, {QStringLiteral(".h")}},
            {FileType::siemens, {QStringLiteral(".mpf")}},
            {FileType::visualbasic, {QStringLiteral(".bas")}}};
}

std::optional<QString> titleExtension(const QString &title) {
    QString base = title;
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    // Folders go first, so that a dot in one of them, as in "v1.2/O1234", isn't taken for the
    // start of an extension.
    if (slash >= 0) base = base.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0). A trailing dot passes: "part." gives ".".
    if (dot <= 0) return std::nullopt;
    return base.mid(dot).toLower();
}

// The default serves only titles without an extension: with defaultAssociation(), "O1234" gives
// defaultType, while "notes.txt" gives none.
FileType fileTypeForTitle(const QString &title, const ExtensionAssociation &association, FileType defaultType) {
    const auto ext = titleExtension(title);
    if (!ext) return defaultType;
    for (const auto &[type, extensions] : association)
        for (const QString &e : extensions)
            if (e == *ext) return type;
    return FileType::none;
}

}  // namespace veltra_edit
