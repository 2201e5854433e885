#pragma once

#include "veltraui/frame/frame_host.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace veltraui {

enum class ToastSeverity { info, warning, error, success };

// One notice. The host tells entries apart by identity (the shared pointer).
struct ToastEntry {
    QString title;
    std::optional<QString> description;
    std::chrono::milliseconds closeAfter{10000};
    ToastSeverity severity = ToastSeverity::info;
};
using ToastEntryPtr = std::shared_ptr<const ToastEntry>;

// The toolkit's information bar: severity icon and colours, title, optional
// description (long form), optional close button. Also used by dialogs.
class InfoBar : public QWidget {
    Q_OBJECT
public:
    InfoBar(ToastSeverity severity, QString title, std::optional<QString> description, bool closable,
            QWidget *parent = nullptr);
    void setBackground(std::optional<QColor> c) { _background = c; update(); }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastSeverity _severity;
    std::optional<QColor> _background;
};

// The window's toast column at the bottom right (margins 20, 60, 20, 20),
// newest on top; only the toasts take the pointer.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(FrameHost *host);

    void add(ToastEntryPtr entry);
    void remove(const ToastEntryPtr &entry);
    // Entries shown, newest first.
    std::vector<ToastEntryPtr> entries() const;
    void relayout();

private:
    struct _Shown {
        ToastEntryPtr entry;
        QPointer<QWidget> view;
    };
    FrameHost *_host;
    QVBoxLayout *_column;
    std::vector<_Shown> _shown;
};

void showCustomToast(ToastEntryPtr entry, const NavigatorKeyPtr &key = nullptr);
void showInfoToast(const QString &title, std::optional<QString> description = std::nullopt);
void showWarningToast(const QString &title, std::optional<QString> description = std::nullopt);
void showSuccessToast(const QString &title, std::chrono::milliseconds closeAfter = std::chrono::seconds(10),
                      std::optional<QString> description = std::nullopt);
// The failure's printable text is the title ("Exception: " and the message
// for an exception without a text of its own).
void showErrorToast(const std::exception_ptr &error, std::optional<QString> description = std::nullopt);
void showErrorToast(const QString &error, std::optional<QString> description = std::nullopt);

// Printable text of a failure value, as the error dialog and toasts show it.
QString printableError(const std::exception_ptr &error);

}  // namespace veltraui
