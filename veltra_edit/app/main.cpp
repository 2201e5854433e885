#include "veltraui/src/frame/app_params.h"
#include "veltraui/src/frame/veltra_app.h"
#include "veltraui/src/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The start page of the framed window until the workbench takes its place.
QWidget *_startPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(2);
    auto *title = new QLabel(QStringLiteral("Veltra Edit"), page);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(veltraui::ThemeManager::uiFont(28, QFont::DemiBold));
    layout->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Editor for CNC programs"), page);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFont(veltraui::ThemeManager::uiFont(12));
    layout->addWidget(subtitle);
    layout->addStretch(3);
    return page;
}

} // namespace

// Entry point. The shell (settings, single instance, features, tabs) will
// build its root parameters here; until then the program runs the UI kit's
// framed window with its caption and a start page.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra Edit"));
    QApplication::setOrganizationName(QStringLiteral("veltrasorbec"));

    veltraui::AppParams params;
    params.title = QStringLiteral("Veltra Edit");
    params.themeMode = veltraui::ThemeMode::system;
    params.home = _startPage();
    auto *holder = new veltraui::ParamsHolder(params, &app);
    veltraui::ThemeManager::instance().setMode(params.themeMode);

    veltraui::RunOptions run;
    run.params = holder;
    veltraui::runVeltraApp(std::move(run));
    return app.exec();
}
