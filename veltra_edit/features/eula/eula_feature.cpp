/*
 * Decides whether the agreement stands and, if not, asks for it. checkEula() reads the stored
 * acceptance; a valid one ends the check, anything else leads to the dialog, whose answer is
 * either written to eula.json or turned into a request to close. The default dialog is found by
 * its key, so init() has to run before checkEula() unless a hook replaces it. loadEulaText()
 * supplies the words from the built-in assets.
 */
#include "veltra_edit/features/eula/eula_feature.h"

#include "veltra_edit/features/eula/eula_dialog.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/app_paths.h"
#include "veltra_edit/service/settings/recent.h"
#include "veltra_edit/service/settings/write_queue.h"
#include "json_readers/bounded_json.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

// The agreement texts live in this static library's resources, which the
// linker keeps only when something refers to them.
static void _initEulaResources() { Q_INIT_RESOURCE(eula); }

namespace veltra_edit {

namespace {

QString _asset(const QString &code) {
    QFile f(QStringLiteral(":/assets/eula/eula_") + code + QStringLiteral(".txt"));
    // A missing asset and an empty one both come back as an empty string, which is what the
    // fallbacks in loadEulaText() test for.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace

QString loadEulaText() {
    _initEulaResources();
    const QString code = i18n::languageCode(i18n::LocaleSettings::instance().currentLocale());
    QString text = _asset(code);
    if (text.isEmpty()) text = _asset(QStringLiteral("en"));
    if (text.isEmpty()) return QStringLiteral("EULA file not found");
    // Tests the locale's code and not the asset found: a text that fell back to English still gets
    // the French below, while a French locale without its asset shows the English alone.
    if (code != QLatin1String("fr")) {
        const QString french = _asset(QStringLiteral("fr"));
        if (!french.isEmpty()) text += QStringLiteral("\n\n---\n\n") + french;
    }
    return text;
}

EulaFeature::EulaFeature() : EulaFeature(Hooks{}) {}

// Hooks left empty get their defaults here, since checkEula() calls showDialog and now without a
// test. requestClose may stay empty and is tested before use.
EulaFeature::EulaFeature(Hooks hooks) : _hooks(std::move(hooks)) {
    if (!_hooks.showDialog) {
        DialogService *dialogs = _hooks.dialogs;
        _hooks.showDialog = [dialogs]() -> QCoro::Task<bool> {
            DialogService &service = dialogs ? *dialogs : DialogService::instance();
            auto shown = service.showCustomDialog(dialogKey(EulaDialogType::eula));
            const auto answer = co_await std::move(shown);
            // A dialog closed without an answer counts as a refusal.
            co_return answer && answer->confirmed;
        };
    }
    if (!_hooks.now) _hooks.now = [] { return QDateTime::currentDateTime(); };
}

void EulaFeature::init() {
    DialogService &service = _hooks.dialogs ? *_hooks.dialogs : DialogService::instance();
    service.registerCustomDialogBuilders(
        {{dialogKey(EulaDialogType::eula),
          [](const CustomDialogRequest &, DialogService::Completer complete) { return buildEulaDialog(complete); }}});
}

QString EulaFeature::acceptanceFile() const {
    const QString folder = _hooks.folder.isEmpty() ? veltra_edit::settings::AppPaths::appFolder(false) : _hooks.folder;
    return folder + QStringLiteral("/eula.json");
}

bool EulaFeature::readAcceptance(const QString &path, const QDateTime &now) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    const auto j = json_readers::parseBoundedJson(bytes);
    if (!j.is_object()) throw std::runtime_error("eula.json is not an object");
    const auto version = j.find("version");
    const auto accepted = j.find("acceptedOn");
    // The type is strict: a version stored as the text "1" is malformed, not version 1.
    if (version == j.end() || !version->is_number_integer()) throw std::runtime_error("eula.json: bad version");
    if (accepted == j.end() || !accepted->is_string()) throw std::runtime_error("eula.json: bad acceptedOn");
    const QDateTime on = settings::parseIsoDateTime(QString::fromStdString(accepted->get<std::string>()));
    if (!on.isValid()) throw std::runtime_error("eula.json: acceptedOn does not parse");
    // Another version, or a time that has not passed yet, gives false without an exception, so the
    // dialog returns with no error logged. Raising currentVersion therefore asks for a new
    // acceptance.
    return version->get<long long>() == currentVersion && on < now;
}

QByteArray EulaFeature::acceptanceJson(const QDateTime &acceptedOn) {
    // The ordered type keeps version first; the plain one would sort acceptedOn before it.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["version"] = currentVersion;
    j["acceptedOn"] = settings::isoLocalText(acceptedOn).toStdString();
    return QByteArray::fromStdString(j.dump());
}

QCoro::Task<bool> EulaFeature::checkEula() {
    const QString path = acceptanceFile();
    if (QFileInfo::exists(path)) {
        try {
            if (readAcceptance(path, _hooks.now())) co_return true;
        } catch (const std::exception &e) {
            // A bad file does not stop the check: it goes on to the dialog, and accepting there
            // replaces the record.
            spdlog::error("Cannot read the agreement acceptance {}: {}", path.toStdString(), e.what());
        }
    }
    auto shown = _hooks.showDialog();
    const bool accepted = co_await std::move(shown);
    if (!accepted) {
        if (_hooks.requestClose) _hooks.requestClose();
        co_return false;
    }
    // The clock is read again, so the file records when the user accepted and not when the check
    // began.
    auto written = settings::WriteQueue::instance().write(path, acceptanceJson(_hooks.now()));
    co_await std::move(written);
    co_return true;
}

}  // namespace veltra_edit
