#pragma once

// The illustration dialog: picks a machine picture from the server's shared
// library, uploads pictures from image files, deletes them, or chooses no
// picture. Listing, uploading and deleting act on the server at once; the
// machine's own illustration changes only through the caller, on a
// confirmation.

#include "dncsdk/dnc/services/machine_services.h"
#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

// Asks the platform for image files; empty when cancelled.
using ImagePicker = std::function<QCoro::Task<QStringList>()>;

// The dialog's state, apart from its widgets.
class IllustrationState {
public:
    IllustrationState(std::optional<pb::Illustration> current, dncsdk::SdkMachineConfigService *service);

    std::optional<std::vector<pb::Illustration>> list;
    bool loading = true;
    std::optional<pb::Illustration> selected;
    QString search;

    // Pictures whose name holds the search text, case ignored, in server order.
    std::vector<pb::Illustration> filtered() const;
    // Reads the list; the first load also selects the current picture.
    QCoro::Task<void> load();
    // Uploads each file; a file that fails is named in an error toast (through
    // `onFailed`) and the others still go. Reloads the list after.
    QCoro::Task<void> upload(QStringList paths, std::function<void(QString name)> onFailed);
    QCoro::Task<void> deleteSelected(pb::IllustrationId id);

private:
    std::optional<pb::Illustration> _current;
    bool _firstLoad = true;
    dncsdk::SdkMachineConfigService *_service;
};

class ModifyIllustrationDialog final : public veltraui::DialogWidget<pb::Illustration> {
public:
    ModifyIllustrationDialog(std::optional<pb::Illustration> current, dncsdk::SdkMachineConfigService *service,
                             ImagePicker picker = {});
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    std::optional<pb::Illustration> _current;
    dncsdk::SdkMachineConfigService *_service;
    ImagePicker _picker;
};

// Dismissible. Not confirmed: "Annuler" or a click outside; confirmed
// without data: "Aucune illustration".
QCoro::Task<veltraui::DialogResponse<pb::Illustration>> showModifyIllustrationDialog(
    std::optional<pb::Illustration> current, dncsdk::SdkMachineConfigService *service, ImagePicker picker = {});

// The platform's picker for several png or webp files, opened without a
// nested event loop.
QCoro::Task<QStringList> pickImageFiles();

}  // namespace shared_dnc
