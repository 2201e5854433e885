#include "veltra_edit/features/directcomm/dialogs/dialog_parts.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"

#include "veltraui/dialogs/dialog_route.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QLayout>
#include <QVBoxLayout>

namespace veltra_edit::directcomm {

QWidget *comboRow(const QString &title, const QStringList &texts, std::optional<int> selected,
                  std::function<void(int)> onIndex, const QString &objectName) {
    auto *combo = new QComboBox();
    combo->setObjectName(objectName);
    combo->addItems(texts);
    combo->setCurrentIndex(selected.value_or(-1));
    combo->setFixedWidth(250);
    QObject::connect(combo, &QComboBox::activated, combo, [onIndex](int i) {
        if (onIndex) onIndex(i);
    });
    return new veltraui::BaseInline(combo, title);
}

QWidget *errorBar(const QString &text) {
    auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::error, i18n::t().features.directcomm.dialogs.error,
                                      text, false);
    bar->setObjectName(QStringLiteral("directCommError"));
    return bar;
}

QWidget *progressBlock(std::optional<QString> text) {
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    auto *ring = new veltraui::ProgressRing(4);
    ring->setFixedSize(40, 40);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    if (text) {
        auto *label = new QLabel(*text);
        label->setObjectName(QStringLiteral("directCommProgress"));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    return box;
}


void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace veltra_edit::directcomm
