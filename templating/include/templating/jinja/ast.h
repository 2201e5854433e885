#pragma once

// Syntax tree of a parsed template. Nodes are immutable after parsing and
// shared between renders (a parsed template may be rendered on any thread).
// Every node carries the 1-based position of its first token.

#include "templating/jinja/value.h"

#include <QString>

#include <memory>
#include <vector>

namespace templating::jinja {

struct Expr;
struct Stmt;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Body = std::vector<StmtPtr>;

struct Arg {
    QString name;  // empty for a positional argument
    ExprPtr value;
};

struct Expr {
    enum class Type {
        Literal,    // value
        Name,       // name
        List,       // items
        Tuple,      // items
        Dict,       // items as key, value pairs
        Unary,      // op ("-", "+", "not"), a
        Binary,     // op, a, b ("and", "or" short-circuit)
        Compare,    // a, ops, items
        Cond,       // a = condition, b = then, c = else (may be null)
        Getattr,    // a, name
        Getitem,    // a, b
        Slice,      // a, b, c, d (start, stop, step; each may be null)
        Call,       // a, args
        Filter,     // a (may be null inside filter blocks), name, args
        Test,       // a, name, args, negated
    };
    Type type;
    int line = 0;
    int column = 0;
    int depth = 1;  // of the tree below and including this node
    Value value;
    QString name;
    QString op;
    ExprPtr a, b, c, d;
    std::vector<ExprPtr> items;
    std::vector<QString> ops;
    std::vector<Arg> args;
    bool negated = false;
};

struct MacroParam {
    QString name;
    ExprPtr defaultValue;  // may be null
};

struct Stmt {
    enum class Type {
        Output,   // text (plain data)
        Print,    // expr
        If,       // branches (condition, body), elseBody
        For,      // targets, expr (iterable), condition, body, elseBody
        Set,      // targets, expr; or name with body (block set); or attribute set (targets[0], name)
        Include,  // expr, ignoreMissing, withContext
        Macro,    // name, params, body
        CallBlock,// expr (call), params (caller args), body
        FilterBlock, // expr (filter chain over null), body
        With,     // targets/values, body
    };
    Type type;
    int line = 0;
    int column = 0;
    QString text;
    QString name;
    QString attribute;  // set ns.attribute = ...
    ExprPtr expr;
    ExprPtr condition;
    std::vector<QString> targets;
    std::vector<ExprPtr> values;
    std::vector<std::pair<ExprPtr, Body>> branches;
    std::vector<MacroParam> params;
    Body body;
    Body elseBody;
    bool ignoreMissing = false;
    bool withContext = true;
    bool blockSet = false;
};

struct TemplateAst {
    QString name;
    Body body;
};

}  // namespace templating::jinja
