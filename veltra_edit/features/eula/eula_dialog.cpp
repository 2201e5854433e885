/*
 * Builds the agreement dialog and gives it its key in the dialog service. The completer goes into
 * a model shared by the two buttons, and a click on either sends the answer back through it. The
 * text comes from loadEulaText(), which also handles missing assets.
 */
#include "veltra_edit/features/eula/eula_dialog.h"

#include "veltra_edit/features/eula/eula_feature.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra_edit {

// A second type would need a return of its own here, or it would share this key in the service.
QString dialogKey(EulaDialogType type) {
    switch (type) {
    case EulaDialogType::eula: break;
    }
    return QStringLiteral("EulaDialogType.eula");
}

QWidget *buildEulaDialog(DialogService::Completer complete) {
    const auto &t = i18n::t();
    // Both click handlers hold a copy of the pointer, so the model lives on after this function
    // returns, as long as one of the connections does.
    auto model = std::make_shared<EulaDialogModel>(std::move(complete));
    auto *body = new QWidget;
    body->setMaximumHeight(500);
    body->setMinimumHeight(360);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    if (i18n::LocaleSettings::instance().currentLocale() != i18n::AppLocale::fr)
        layout->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::warning, t.features.eula.warningValidity,
                                                std::nullopt, false, body));
    // A label in a scroll area, like the kit's own dialog texts, so that the
    // agreement takes the kit's colours in both themes.
    const QString markdown = loadEulaText();
    auto *text = new QLabel;
    text->setTextFormat(Qt::MarkdownText);
    text->setText(markdown.isEmpty() ? t.base.error.occurred : markdown);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setContentsMargins(16, 16, 16, 16);
    auto *area = new QScrollArea(body);
    area->setWidget(text);
    // A resizable area gives the label the viewport's width, which word wrap needs to break the
    // lines.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // setWidget() switches the label's background filling on, so this has to come after it.
    area->widget()->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    layout->addWidget(area, 1);

    auto *refuse = veltraui::makeButton(t.base.buttons.refuse);
    auto *accept = veltraui::makeButton(t.base.buttons.accept, QStringLiteral("filled"));
    QObject::connect(refuse, &QPushButton::clicked, [model] { model->refuse(); });
    QObject::connect(accept, &QPushButton::clicked, [model] { model->accept(); });
    QWidget *card = veltraui::makeContentDialog(t.features.eula.title, body, {refuse, accept}, 600);
    veltraui::keepEscapeFromButtons(card);
    return card;
}

}  // namespace veltra_edit
