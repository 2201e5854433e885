#pragma once

// The tools' one window: the page in the kit's framed window at the top
// left of the screen, where the screen steps expect it, in the theme asked
// for on the command line; `whenShown`, when given, runs once it shows.
// Returns when the window has closed.

#include "veltraui/frame/app_params.h"
#include "veltraui/frame/veltra_app.h"

#include <QApplication>
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace shared_dnc::tools {

inline int runToolWindow(QApplication &app, const QString &title, QWidget *page, bool dark, QSize size,
                         std::function<QCoro::Task<void>()> whenShown = {}) {
    veltraui::AppParams params;
    params.title = title;
    params.home = page;
    params.themeMode = dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light;
    params.versionTag = veltraui::VersionTag::dev;
    auto *holder = new veltraui::ParamsHolder(params, &app);
    veltraui::RunOptions run;
    run.params = holder;
    run.initialSize = size;
    run.onWindowReady = [page, whenShown]() -> QCoro::Task<void> {
        if (auto *w = page->window()) {
            w->move(0, 0);
            w->show();
        }
        if (whenShown) {
            auto shown = whenShown();
            co_await std::move(shown);
        }
    };
    veltraui::runVeltraApp(std::move(run));
    return app.exec();
}

}  // namespace shared_dnc::tools
