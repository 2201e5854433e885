#pragma once

// Turns template source into tokens. Whitespace handling is that of the
// engine configuration the templates are written for: trim_blocks (the line
// break right after a statement or comment tag is dropped), lstrip_blocks
// (spaces and tabs before a statement or comment tag at the start of its
// line are dropped), "-" and "+" marks inside tags, and the source's final
// line break dropped. "\r\n" and "\r" are read as "\n".

#include <QString>

#include <vector>

namespace templating::jinja {

enum class TokenType {
    Data,           // text outside tags
    VariableBegin,  // {{
    VariableEnd,    // }}
    BlockBegin,     // {%
    BlockEnd,       // %}
    Name,
    String,   // text holds the decoded value
    Integer,
    Float,
    Operator,  // text holds the operator
    End,
};

struct Token {
    TokenType type;
    QString text;
    int line;
    int column;
};

struct LexerOptions {
    bool trimBlocks = true;
    bool lstripBlocks = true;
    bool keepTrailingNewline = false;
};

// Throws TemplateError with the position of the fault.
std::vector<Token> tokenize(const QString &source, const LexerOptions &options = {});

}  // namespace templating::jinja
