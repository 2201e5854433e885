#pragma once

// The keyed dialog service: features register builders of their dialogs
// under a key at start-up and show them by key later, so that whoever asks
// for a dialog (the start-up asking for the agreement) need not know the
// feature that draws it. A dialog answers once through its completion
// callback; a dialog closed by a press beside it answers nothing.
//
// Threading: the UI thread only.

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace veltra_edit {

// What a shown dialog was asked with.
struct CustomDialogRequest {
    QString key;
    QVariant data;
};

// The answer a dialog hands to its completion callback.
struct CustomDialogResponse {
    bool confirmed = false;
    QVariant data;
};

class DialogService {
public:
    using Completer = std::function<void(CustomDialogResponse)>;
    // Builds the dialog's card (usually through veltraui::makeContentDialog);
    // the dialog calls the completer once to answer and close.
    using Builder = std::function<QWidget *(const CustomDialogRequest &request, Completer complete)>;

    // The process-wide service of the service locator.
    static DialogService &instance();

    // Adds the builders to those already registered; a key given again
    // takes the newer builder.
    void registerCustomDialogBuilders(std::map<QString, Builder> builders);
    bool hasBuilder(const QString &key) const { return _builders.count(key) != 0; }

    // Shows the dialog of the key with the data and completes with its
    // answer, or with none when it was closed by a press beside it (only
    // possible with `barrierDismissible`) or no window is there to show it.
    // A key without builder fails with std::out_of_range.
    QCoro::Task<std::optional<CustomDialogResponse>> showCustomDialog(const QString &key, QVariant data = {},
                                                                       bool barrierDismissible = false);

private:
    std::map<QString, Builder> _builders;
};

}  // namespace veltra_edit
