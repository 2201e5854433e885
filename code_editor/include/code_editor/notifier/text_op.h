#pragma once

namespace code_editor {

// Kind of a reported change; `none` is never reported and listeners ignore it.
enum class TextOp { none, insert, remove, set };
// `delete` is a C++ keyword; `remove` stands for the delete kind.

} // namespace code_editor
