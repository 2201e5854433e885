#pragma once

#include "templating/jinja/ast.h"
#include "templating/jinja/lexer.h"

#include <memory>

namespace templating::jinja {

// Parses a whole template; throws TemplateError with the fault's position.
// Nesting of expressions and statements is bounded so that hostile input
// cannot exhaust the stack.
std::shared_ptr<const TemplateAst> parseTemplate(const QString &source, const QString &name = {},
                                                 const LexerOptions &options = {});

inline constexpr int kMaxParseDepth = 200;
// Depth of one expression's tree, chains included.
inline constexpr int kMaxExpressionDepth = 1000;

}  // namespace templating::jinja
