#pragma once

#include <QIcon>

// The program's own embedded assets (logos, change log) live in the core
// library, a static library: its resources must be registered before the
// first read. Idempotent; every reader calls it.
namespace veltra_edit {
void ensureAppAssets();

// The logo at each size it is drawn in (256 and 512 pixels), for the
// windows' icon: the window manager shows the window's own icon, not the
// one of the desktop entry. The files are decoded when a size is drawn,
// never kept decoded. Registers the assets. Needs a QGuiApplication.
QIcon appIcon();
}
