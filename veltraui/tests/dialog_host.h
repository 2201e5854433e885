#pragma once

// A fixture for tests of dialogs as the program shows them: a window of the
// kit's (a FrameHost) that is the root navigator while the test runs, so
// that showDialog without a key, and everything built on it (the dialog
// service, the prompts of the features), opens its dialogs on it. The
// previous root key comes back when the test ends.

#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/frame/frame_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>

#include <memory>

namespace veltraui::testing {

class DialogHostTest : public ::testing::Test {
protected:
    explicit DialogHostTest(QSize size = QSize(1000, 800)) : _size(size) {}

    void SetUp() override {
        _previousKey = rootNavigatorKey();
        key = std::make_shared<NavigatorKey>();
        host = std::make_unique<FrameHost>(key);
        host->resize(_size);
        host->show();
        rootNavigatorKey() = key;
    }
    void TearDown() override {
        host.reset();
        rootNavigatorKey() = _previousKey;
    }

    // The card of the dialog on top, or null while none is open.
    QWidget *card() const {
        auto *route = qobject_cast<DialogRoute *>(host ? host->topRoute() : nullptr);
        return route ? route->card() : nullptr;
    }
    // Where the user's keys land: the control the dialog focused, else the
    // route on top (null while no dialog is open).
    QWidget *keyTarget() const {
        QWidget *route = host ? host->topRoute() : nullptr;
        QWidget *focus = QApplication::focusWidget();
        return route && focus && route->isAncestorOf(focus) ? focus : route;
    }

    NavigatorKeyPtr key;
    std::unique_ptr<FrameHost> host;

private:
    QSize _size;
    NavigatorKeyPtr _previousKey;
};

}  // namespace veltraui::testing
