/*
 * Builds the change-log page in two stages. The constructor lays out only an empty scrolling
 * column; the first show event fills it with the optional notice and the Markdown text, which the
 * model reads and keeps. Until then the label pointer is null and shownText gives an empty string.
 */
#include "veltra_edit/ui/workbench/home/whats_new.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/ui/assets/app_assets.h"
#include "veltraui/toast/toast.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra_edit {

const QString &WhatsNewModel::text() {
    if (!_text) {
        ensureAppAssets();
        QFile file(QStringLiteral(":/assets/CHANGELOG.md"));
        // A failed open stores an empty string, not an unset optional, so later calls do not try
        // the file again.
        _text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    return *_text;
}

std::optional<QString> changelogNotice() {
    if (i18n::LocaleSettings::instance().currentLocale() == i18n::AppLocale::fr) return std::nullopt;
    return i18n::t().home.changelogWarning;
}

WhatsNew::WhatsNew(QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    auto *columnHost = new QWidget;
    columnHost->setMaximumWidth(1300);
    _column = new QVBoxLayout(columnHost);
    _column->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    // The 1:100:1 stretches give the column nearly all the width: of 1020 px it gets about 1000.
    // Past its 1300 px limit the two spacers share the rest equally, which keeps it centred.
    row->addWidget(columnHost, 100);
    row->addStretch(1);
    area->setWidget(host);
    outer->addWidget(area);
}

void WhatsNew::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _load();
}

void WhatsNew::_load() {
    // Loaded once, when first shown; the asset is part of the program, so
    // there is no failure path beyond an empty page.
    if (_loaded) return;
    _loaded = true;
    // Decided once, together with the text: a language change after the first show neither adds
    // nor removes the notice.
    if (const auto notice = changelogNotice()) {
        auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::info, *notice, std::nullopt, false);
        bar->setMinimumWidth(400);
        bar->setMaximumWidth(1300);
        _column->addWidget(bar);
    }
    _text = new QLabel;
    _text->setTextFormat(Qt::MarkdownText);
    _text->setText(_model.text());
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _column->addWidget(_text);
    _column->addStretch(1);
}

QString WhatsNew::shownText() const { return _text ? _text->text() : QString(); }

}  // namespace veltra_edit
