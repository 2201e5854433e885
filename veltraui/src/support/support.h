#pragma once

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/frame/app_params.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace veltraui {

// The maker's support contacts: configuration values, one set for the whole
// program. The defaults are neutral placeholders set at build time.
struct SupportContacts {
    QString phoneDisplay;
    QString phoneDial;  // digits with the leading plus, no spaces
    QString alphacamEmail;
    QString dncEmail;
    QString webSupportFr, webSupportDe, webSupportEn;
    QString conditionsFr, conditionsDe, conditionsEn;
};
const SupportContacts &supportContacts();
void setSupportContacts(SupportContacts contacts);
// The address for a language code: "fr", "de", anything else English.
QString pageForLanguage(const QString &code, const QString &fr, const QString &de, const QString &en);

// Opens links and writes the clipboard; replaceable so that tests see what
// the panel asks for instead of starting a browser.
struct SupportPlatform {
    std::function<void(const QUrl &)> openUrl;
    std::function<void(const QString &)> copyText;
};
SupportPlatform &supportPlatform();

// One contact line: link button that opens, copy button that fades in while
// the pointer is over the line (it answers clicks while faded out too).
class ButtonCopy : public QWidget {
    Q_OBJECT
public:
    ButtonCopy(QString text, std::optional<QString> leading, std::function<void()> open, qreal pointSize,
               std::function<void()> copy, QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _fade(qreal to);
    class QGraphicsOpacityEffect *_copyFade;
};

// The support flyout panel of the title bar.
class SupportWidget : public QWidget {
    Q_OBJECT
public:
    explicit SupportWidget(RemoteAssistanceStarter starter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RemoteAssistanceStarter _starter;
};

// The consent dialog; accepting runs the start function and closes on its
// success; a failure stays in the dialog as an error text.
class AssistanceDialog : public DialogWidget<std::monostate> {
public:
    explicit AssistanceDialog(RemoteAssistanceStarter starter) : _starter(std::move(starter)) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    RemoteAssistanceStarter _starter;
};

QCoro::Task<void> showAssistanceDialog(RemoteAssistanceStarter starter);

}  // namespace veltraui
