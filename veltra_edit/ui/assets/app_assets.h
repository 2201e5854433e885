#pragma once

// The program's own embedded assets (logos, change log) live in the core
// library, a static library: its resources must be registered before the
// first read. Idempotent; every reader calls it.
namespace veltra_edit {
void ensureAppAssets();
}
