/*
 * Builds a TemplateAst from the token list by recursive descent. parseTemplate tokenizes the
 * source and hands the result to a Parser, which moves one index, _i, forward and never back.
 * parseBody collects text, print and statement nodes and calls parseStatement, which calls
 * parseBody again for nested blocks. Expressions go down one method per precedence level, from
 * parseExpression through parseOr to parsePrimary, and a level wraps the operands its callee
 * returns. An error throws TemplateError, so no partial tree is returned. Two limits bound the
 * nesting: DepthGuard the recursion of the parser, seal the height of the expression tree.
 */
#include "templating/jinja/parser.h"

#include "templating/jinja/error.h"

#include <algorithm>

namespace templating::jinja {

namespace {

QString describe(const Token &t) {
    switch (t.type) {
    case TokenType::Data: return QStringLiteral("template data");
    case TokenType::VariableBegin: return QStringLiteral("begin of print statement");
    case TokenType::VariableEnd: return QStringLiteral("end of print statement");
    case TokenType::BlockBegin: return QStringLiteral("begin of statement block");
    case TokenType::BlockEnd: return QStringLiteral("end of statement block");
    case TokenType::End: return QStringLiteral("end of template");
    case TokenType::Integer:
    case TokenType::Float:
    case TokenType::Name:
    case TokenType::Operator: return t.text;
    case TokenType::String: return QStringLiteral("string");
    }
    return {};
}

class Parser {
public:
    // The tokens must not be empty, as cur() indexes without a check. tokenize ends its list with
    // End, and next() does not step past that last token.
    explicit Parser(std::vector<Token> tokens) : _t(std::move(tokens)) {}

    Body parseAll() {
        Body body = parseBody({});
        if (cur().type != TokenType::End) fail(QStringLiteral("unexpected '%1'").arg(describe(cur())));
        return body;
    }

private:
    std::vector<Token> _t;
    size_t _i = 0;
    int _depth = 0;
    std::vector<QString> _endStack;  // end tags we are waiting for, for messages

    // Counts live guarded calls, not brackets: each nested "(" passes through parseExpression,
    // parseUnary and parsePrimary and so costs three levels. A new method that can reach itself
    // again needs a guard on that path, or long input could exhaust the stack.
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser) {
            if (++p._depth > kMaxParseDepth) p.fail(QStringLiteral("template nested too deeply"));
        }
        ~DepthGuard() { --p._depth; }
    };

    const Token &cur() const { return _t[_i]; }
    const Token &peek(size_t n = 1) const { return _t[std::min(_i + n, _t.size() - 1)]; }
    void next() {
        if (_i + 1 < _t.size()) ++_i;
    }
    [[noreturn]] void fail(const QString &msg) const { throw TemplateError(msg, cur().line, cur().column); }
    [[noreturn]] void failAt(const QString &msg, const Token &t) const { throw TemplateError(msg, t.line, t.column); }

    bool isOp(const char *op) const { return cur().type == TokenType::Operator && cur().text == QLatin1String(op); }
    bool isName(const char *n) const { return cur().type == TokenType::Name && cur().text == QLatin1String(n); }
    bool skipOp(const char *op) {
        if (!isOp(op)) return false;
        next();
        return true;
    }
    bool skipName(const char *n) {
        if (!isName(n)) return false;
        next();
        return true;
    }
    void expectOp(const char *op) {
        if (!skipOp(op)) fail(QStringLiteral("expected token '%1', got '%2'").arg(QLatin1String(op), describe(cur())));
    }
    QString expectName() {
        if (cur().type != TokenType::Name) fail(QStringLiteral("expected token 'name', got '%1'").arg(describe(cur())));
        QString n = cur().text;
        next();
        return n;
    }
    void expectBlockEnd() {
        if (cur().type != TokenType::BlockEnd)
            fail(QStringLiteral("expected token 'end of statement block', got '%1'").arg(describe(cur())));
        next();
    }

    // Sets the node's depth from its operands. A chain (1 + 1 + ..., a.b.c,
    // x|f|g) grows the tree without nesting the parser, so the parser's own
    // depth cap does not see it; this one does, before evaluating or freeing
    // the tree could recurse without bound.
    ExprPtr seal(ExprPtr e) {
        // Children must be attached before the call, because the depth is computed once and not
        // updated later. It is one more than that of the deepest child, so in a.b.c each further
        // link adds one. Null slots are skipped, since an absent else or slice bound leaves them
        // empty.
        int d = 0;
        auto take = [&](const ExprPtr &c) {
            if (c) d = std::max(d, c->depth);
        };
        take(e->a);
        take(e->b);
        take(e->c);
        take(e->d);
        for (const auto &i : e->items) take(i);
        for (const auto &a : e->args) take(a.value);
        e->depth = d + 1;
        if (e->depth > kMaxExpressionDepth) fail(QStringLiteral("template nested too deeply"));
        return e;
    }

    ExprPtr make(Expr::Type type, const Token &at) {
        auto e = std::make_unique<Expr>();
        e->type = type;
        e->line = at.line;
        e->column = at.column;
        return e;
    }

    // Parses statements until a block tag whose name is in `ends`; leaves the
    // parser on that name (after the "{%").
    Body parseBody(const std::vector<const char *> &ends) {
        Body body;
        while (true) {
            // `t` refers into _t, which is not resized while parsing, so it still names the first
            // token of the statement after next() has moved on.
            const Token &t = cur();
            if (t.type == TokenType::End) {
                if (!ends.empty()) {
                    QString expected;
                    for (auto *e : ends) expected += (expected.isEmpty() ? QString() : QStringLiteral(" or ")) + QStringLiteral("'%1'").arg(QLatin1String(e));
                    fail(QStringLiteral("Unexpected end of template. Jinja was looking for the following tags: %1.").arg(expected));
                }
                return body;
            }
            if (t.type == TokenType::Data) {
                auto s = std::make_unique<Stmt>();
                s->type = Stmt::Type::Output;
                s->line = t.line;
                s->column = t.column;
                s->text = t.text;
                body.push_back(std::move(s));
                next();
            } else if (t.type == TokenType::VariableBegin) {
                next();
                auto s = std::make_unique<Stmt>();
                s->type = Stmt::Type::Print;
                s->line = t.line;
                s->column = t.column;
                s->expr = parseTupleOrExpr();
                if (cur().type != TokenType::VariableEnd)
                    fail(QStringLiteral("expected token 'end of print statement', got '%1'").arg(describe(cur())));
                next();
                body.push_back(std::move(s));
            } else if (t.type == TokenType::BlockBegin) {
                next();
                if (cur().type != TokenType::Name) fail(QStringLiteral("tag name expected"));
                // End names are tested before parseStatement, which would reject them as unknown
                // tags. Just the names of the innermost open block count, so "{% if a %}{% endfor
                // %}" fails at endfor.
                for (auto *e : ends)
                    if (cur().text == QLatin1String(e)) return body;
                body.push_back(parseStatement());
            } else {
                fail(QStringLiteral("unexpected '%1'").arg(describe(t)));
            }
        }
    }

    StmtPtr parseStatement() {
        DepthGuard guard(*this);
        const Token start = cur();
        auto s = std::make_unique<Stmt>();
        s->line = start.line;
        s->column = start.column;
        const QString tag = cur().text;
        next();
        if (tag == QLatin1String("if")) {
            s->type = Stmt::Type::If;
            ExprPtr cond = parseTupleOrExpr();
            expectBlockEnd();
            // Each round stores the condition read before it with the body after it, then looks at
            // the tag that stopped parseBody. "{% if a %}1{% elif b %}2{% else %}3{% endif %}"
            // gives the branches (a, 1) and (b, 2) and the elseBody 3. After else the wait is for
            // endif alone, so a second else is an unknown tag.
            while (true) {
                Body b = parseBody({"elif", "else", "endif"});
                s->branches.emplace_back(std::move(cond), std::move(b));
                QString which = cur().text;
                next();
                if (which == QLatin1String("elif")) {
                    cond = parseTupleOrExpr();
                    expectBlockEnd();
                    continue;
                }
                if (which == QLatin1String("else")) {
                    expectBlockEnd();
                    s->elseBody = parseBody({"endif"});
                    next();
                }
                expectBlockEnd();
                break;
            }
        } else if (tag == QLatin1String("for")) {
            s->type = Stmt::Type::For;
            s->targets = parseAssignTargets();
            if (!skipName("in")) fail(QStringLiteral("expected token 'in', got '%1'").arg(describe(cur())));
            // The second flag keeps the inline "if" out of the iterable: in "for x in xs if x > 1"
            // the parse stops at "if", and what follows becomes the condition of the loop. Without
            // it "xs if x > 1" would be read as a conditional expression.
            s->expr = parseTupleOrExpr(false, true);
            if (skipName("if")) s->condition = parseExpression();
            if (isName("recursive")) fail(QStringLiteral("recursive loops are not supported"));
            expectBlockEnd();
            s->body = parseBody({"endfor", "else"});
            if (cur().text == QLatin1String("else")) {
                next();
                expectBlockEnd();
                s->elseBody = parseBody({"endfor"});
            }
            next();
            expectBlockEnd();
        } else if (tag == QLatin1String("set")) {
            s->type = Stmt::Type::Set;
            // Looking one token ahead splits "set ns.total = 1" from a plain assignment, as
            // parseAssignTargets takes bare names and would stop at the dot. Here ns goes into
            // targets and total into attribute.
            if (cur().type == TokenType::Name && peek().type == TokenType::Operator && peek().text == QLatin1String(".")) {
                s->targets.push_back(expectName());
                next();
                s->attribute = expectName();
                expectOp("=");
                s->expr = parseTupleOrExpr();
                expectBlockEnd();
            } else {
                s->targets = parseAssignTargets();
                if (skipOp("=")) {
                    s->expr = parseTupleOrExpr();
                    expectBlockEnd();
                } else {
                    // Without "=" this is the block form, which takes a body up to endset. That
                    // needs exactly one target, so "{% set a, b %}" is refused.
                    if (s->targets.size() != 1) fail(QStringLiteral("expected token '=', got '%1'").arg(describe(cur())));
                    s->blockSet = true;
                    // The null input leaves `a` of the innermost filter empty, since the tag
                    // itself writes no input expression. The filter tag below does the same.
                    if (skipOp("|")) s->expr = parseFilterChain(nullptr, true);
                    expectBlockEnd();
                    s->body = parseBody({"endset"});
                    next();
                    expectBlockEnd();
                }
            }
        } else if (tag == QLatin1String("include")) {
            s->type = Stmt::Type::Include;
            s->expr = parseExpression();
            if (isName("ignore") && peek().type == TokenType::Name && peek().text == QLatin1String("missing")) {
                next();
                next();
                s->ignoreMissing = true;
            }
            if ((isName("with") || isName("without")) && peek().type == TokenType::Name &&
                peek().text == QLatin1String("context")) {
                s->withContext = isName("with");
                next();
                next();
            }
            expectBlockEnd();
        } else if (tag == QLatin1String("macro")) {
            s->type = Stmt::Type::Macro;
            s->name = expectName();
            parseSignature(s->params);
            expectBlockEnd();
            s->body = parseBody({"endmacro"});
            // Consumes the end name on which parseBody stopped. The tag must close right after it,
            // so "{% endmacro f %}" is an error.
            next();
            expectBlockEnd();
        } else if (tag == QLatin1String("call")) {
            s->type = Stmt::Type::CallBlock;
            // A "(" straight after the tag name is read as the parameters of the block, not as
            // part of the called expression: "{% call(u) list(us) %}" puts u in params and
            // list(us) in expr.
            if (isOp("(")) parseSignature(s->params);
            s->expr = parseExpression();
            // The outermost node has to be the call, so "{% call f()|upper %}" is refused: its
            // root is a Filter.
            if (s->expr->type != Expr::Type::Call) failAt(QStringLiteral("expected call"), start);
            expectBlockEnd();
            s->body = parseBody({"endcall"});
            next();
            expectBlockEnd();
        } else if (tag == QLatin1String("filter")) {
            s->type = Stmt::Type::FilterBlock;
            s->expr = parseFilterChain(nullptr, true);
            expectBlockEnd();
            s->body = parseBody({"endfilter"});
            next();
            expectBlockEnd();
        } else if (tag == QLatin1String("with")) {
            s->type = Stmt::Type::With;
            while (cur().type != TokenType::BlockEnd) {
                // targets and values grow together, so the two lists stay the same length and pair
                // up by index. A comma is needed between pairs, and one after the last pair fails
                // because a name must follow it.
                if (!s->targets.empty()) expectOp(",");
                s->targets.push_back(expectName());
                expectOp("=");
                s->values.push_back(parseExpression());
            }
            expectBlockEnd();
            s->body = parseBody({"endwith"});
            next();
            expectBlockEnd();
        } else {
            failAt(QStringLiteral("Encountered unknown tag '%1'.").arg(tag), start);
        }
        return s;
    }

    void parseSignature(std::vector<MacroParam> &params) {
        expectOp("(");
        while (!isOp(")")) {
            if (!params.empty()) expectOp(",");
            // The closing parenthesis may follow a comma, which permits a trailing one. The loops
            // for lists, dicts and call arguments have the same shape.
            if (isOp(")")) break;
            MacroParam p;
            p.name = expectName();
            // Checking the previous parameter is enough: once one has a default, each later one
            // must have it too, so (a, b=1) passes and (a=1, b) fails.
            if (skipOp("=")) p.defaultValue = parseExpression();
            else if (!params.empty() && params.back().defaultValue)
                fail(QStringLiteral("non-default argument follows default argument"));
            params.push_back(std::move(p));
        }
        expectOp(")");
    }

    // Takes plain names, with optional parentheses around the whole list, so "a, b" and "(a, b)"
    // give the same result. A trailing comma is accepted inside the parentheses.
    std::vector<QString> parseAssignTargets() {
        std::vector<QString> names;
        bool paren = skipOp("(");
        do {
            if (paren && isOp(")")) break;
            names.push_back(expectName());
        } while (skipOp(","));
        if (paren) expectOp(")");
        return names;
    }

    // expression (',' expression)* as a tuple when a comma appears.
    ExprPtr parseTupleOrExpr(bool simplified = false, bool noCondExpr = false) {
        const Token start = cur();
        auto parseOne = [&]() { return noCondExpr ? parseOr() : (simplified ? parsePrimary() : parseExpression()); };
        ExprPtr first = parseOne();
        if (!isOp(",")) return first;
        auto t = make(Expr::Type::Tuple, start);
        t->items.push_back(std::move(first));
        while (skipOp(",")) {
            // These tokens can follow a trailing comma, so "{{ a, }}" gives a tuple of one item.
            // Calling parseOne on them would fail or, for "if" and "in", take the word as a
            // variable name.
            if (cur().type == TokenType::VariableEnd || cur().type == TokenType::BlockEnd || isOp(")") ||
                isName("if") || isName("in"))
                break;
            t->items.push_back(parseOne());
        }
        return seal(std::move(t));
    }

    // Handles the inline "if", which binds loosest. For "x if y else z" the node holds the
    // condition y in `a`, x in `b` and z in `c`; `c` stays null without an else. The else part
    // calls parseExpression again, so "x if y else z if w else v" groups to the right.
    ExprPtr parseExpression() {
        DepthGuard guard(*this);
        const Token start = cur();
        ExprPtr e = parseOr();
        while (isName("if")) {
            next();
            auto c = make(Expr::Type::Cond, start);
            c->a = parseOr();
            c->b = std::move(e);
            if (skipName("else")) c->c = parseExpression();
            e = seal(std::move(c));
        }
        return e;
    }

    ExprPtr binary(const Token &at, const QString &op, ExprPtr a, ExprPtr b) {
        auto e = make(Expr::Type::Binary, at);
        e->op = op;
        e->a = std::move(a);
        e->b = std::move(b);
        return seal(std::move(e));
    }

    // Here and in the other binary levels the loop folds from the left: "a or b or c" becomes (a
    // or b) or c, with each operand taken from the next tighter level.
    ExprPtr parseOr() {
        ExprPtr e = parseAnd();
        while (isName("or")) {
            Token at = cur();
            next();
            e = binary(at, QStringLiteral("or"), std::move(e), parseAnd());
        }
        return e;
    }
    ExprPtr parseAnd() {
        ExprPtr e = parseNot();
        while (isName("and")) {
            Token at = cur();
            next();
            e = binary(at, QStringLiteral("and"), std::move(e), parseNot());
        }
        return e;
    }
    // Binds looser than a comparison, so "not a == b" negates the result of a == b. The guard is
    // needed because a run such as "not not not x" recurses here without passing another guarded
    // method.
    ExprPtr parseNot() {
        if (isName("not")) {
            DepthGuard guard(*this);
            Token at = cur();
            next();
            auto e = make(Expr::Type::Unary, at);
            e->op = QStringLiteral("not");
            e->a = parseNot();
            return seal(std::move(e));
        }
        return parseCompare();
    }
    // Collects a chain into a single node: "1 < x < 9" gives 1 in `a`, two "<" in ops and x, 9 in
    // items, so ops and items have equal length. The node is created at the first operator, so a
    // plain operand is returned unwrapped.
    ExprPtr parseCompare() {
        Token start = cur();
        ExprPtr e = parseMath1();
        ExprPtr cmp;
        while (true) {
            QString op;
            if (cur().type == TokenType::Operator &&
                (cur().text == QLatin1String("==") || cur().text == QLatin1String("!=") || cur().text == QLatin1String("<") ||
                 cur().text == QLatin1String(">") || cur().text == QLatin1String("<=") || cur().text == QLatin1String(">="))) {
                op = cur().text;
                next();
            } else if (isName("in")) {
                op = QStringLiteral("in");
                next();
            } else if (isName("not") && peek().type == TokenType::Name && peek().text == QLatin1String("in")) {
                op = QStringLiteral("notin");
                next();
                next();
            } else {
                break;
            }
            if (!cmp) {
                cmp = make(Expr::Type::Compare, start);
                cmp->a = std::move(e);
            }
            cmp->ops.push_back(op);
            cmp->items.push_back(parseMath1());
        }
        return cmp ? seal(std::move(cmp)) : std::move(e);
    }
    ExprPtr parseMath1() {
        ExprPtr e = parseConcat();
        while (isOp("+") || isOp("-")) {
            Token at = cur();
            next();
            e = binary(at, at.text, std::move(e), parseConcat());
        }
        return e;
    }
    // "~" sits between the additive and the multiplicative level: "1 + 2 ~ 3" groups as 1 + (2 ~
    // 3), and "2 * 3 ~ 4" as (2 * 3) ~ 4.
    ExprPtr parseConcat() {
        ExprPtr e = parseMath2();
        while (isOp("~")) {
            Token at = cur();
            next();
            e = binary(at, at.text, std::move(e), parseMath2());
        }
        return e;
    }
    ExprPtr parseMath2() {
        ExprPtr e = parsePow();
        while (isOp("*") || isOp("/") || isOp("//") || isOp("%")) {
            Token at = cur();
            next();
            e = binary(at, at.text, std::move(e), parsePow());
        }
        return e;
    }
    // Folds from the left too, so 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64. A leading sign belongs to the
    // operand, so -2 ** 2 is (-2) ** 2 = 4.
    ExprPtr parsePow() {
        ExprPtr e = parseUnary(true);
        while (isOp("**")) {
            Token at = cur();
            next();
            e = binary(at, at.text, std::move(e), parseUnary(true));
        }
        return e;
    }
    // `withFilter` is false for the operand of a sign, which leaves the filter to the outer call:
    // -x|abs applies abs to -x. Attribute access and calls are taken by the inner call, so -a.b
    // negates a.b.
    ExprPtr parseUnary(bool withFilter) {
        DepthGuard guard(*this);
        Token at = cur();
        ExprPtr e;
        if (isOp("-") || isOp("+")) {
            next();
            e = make(Expr::Type::Unary, at);
            e->op = at.text;
            e->a = parseUnary(false);
            e = seal(std::move(e));
        } else {
            e = parsePrimary();
        }
        e = parsePostfix(std::move(e));
        if (withFilter) e = parseFilterExpr(std::move(e));
        return e;
    }

    ExprPtr parsePrimary() {
        DepthGuard guard(*this);
        Token t = cur();
        switch (t.type) {
        case TokenType::Name: {
            next();
            if (t.text == QLatin1String("true") || t.text == QLatin1String("True")) return literal(t, Value(true));
            if (t.text == QLatin1String("false") || t.text == QLatin1String("False")) return literal(t, Value(false));
            if (t.text == QLatin1String("none") || t.text == QLatin1String("None")) return literal(t, Value::none());
            auto e = make(Expr::Type::Name, t);
            e->name = t.text;
            return e;
        }
        case TokenType::String: {
            QString s;
            while (cur().type == TokenType::String) {
                s += cur().text;
                next();
            }
            return literal(t, Value(s));
        }
        case TokenType::Integer: {
            next();
            bool ok = false;
            // A sign is a separate unary operator, so the text holds digits alone. A value above
            // 9223372036854775807 does not fit and is rejected instead of wrapping.
            qint64 v = t.text.toLongLong(&ok);
            if (!ok) failAt(QStringLiteral("integer literal too large"), t);
            return literal(t, Value(std::int64_t(v)));
        }
        case TokenType::Float: {
            next();
            return literal(t, Value(t.text.toDouble()));
        }
        case TokenType::Operator:
            if (t.text == QLatin1String("(")) {
                next();
                // Parentheses make a tuple when they are empty or hold a comma: () and (a,) are
                // tuples, while (a) is just a.
                if (skipOp(")")) {
                    auto e = make(Expr::Type::Tuple, t);
                    return e;
                }
                ExprPtr first = parseExpression();
                if (isOp(",")) {
                    auto tup = make(Expr::Type::Tuple, t);
                    tup->items.push_back(std::move(first));
                    while (skipOp(",")) {
                        if (isOp(")")) break;
                        tup->items.push_back(parseExpression());
                    }
                    first = seal(std::move(tup));
                }
                expectOp(")");
                return first;
            }
            if (t.text == QLatin1String("[")) {
                next();
                auto e = make(Expr::Type::List, t);
                while (!isOp("]")) {
                    if (!e->items.empty()) expectOp(",");
                    if (isOp("]")) break;
                    e->items.push_back(parseExpression());
                }
                expectOp("]");
                return seal(std::move(e));
            }
            if (t.text == QLatin1String("{")) {
                next();
                auto e = make(Expr::Type::Dict, t);
                while (!isOp("}")) {
                    if (!e->items.empty()) expectOp(",");
                    if (isOp("}")) break;
                    // Keys and values share one list in turns, key first: {'a': 1, 'b': 2} gives
                    // four items, with the values at the odd indexes.
                    e->items.push_back(parseExpression());
                    expectOp(":");
                    e->items.push_back(parseExpression());
                }
                expectOp("}");
                return seal(std::move(e));
            }
            break;
        default: break;
        }
        fail(QStringLiteral("unexpected '%1'").arg(describe(t)));
    }

    ExprPtr literal(const Token &t, Value v) {
        auto e = make(Expr::Type::Literal, t);
        e->value = std::move(v);
        return e;
    }

    // Wraps the expression once per suffix, the old tree becoming `a` of the new node, so
    // a.b[0](x) ends as a call on an item of an attribute.
    ExprPtr parsePostfix(ExprPtr e) {
        while (true) {
            Token at = cur();
            if (skipOp(".")) {
                if (cur().type == TokenType::Name) {
                    auto g = make(Expr::Type::Getattr, at);
                    g->a = std::move(e);
                    g->name = cur().text;
                    next();
                    e = seal(std::move(g));
                } else if (cur().type == TokenType::Integer) {
                    // A number after the dot is an item lookup: a.0 gives the same kind of node as
                    // a[0].
                    auto g = make(Expr::Type::Getitem, at);
                    g->a = std::move(e);
                    g->b = literal(cur(), Value(std::int64_t(cur().text.toLongLong())));
                    next();
                    e = seal(std::move(g));
                } else {
                    fail(QStringLiteral("expected name or number"));
                }
            } else if (skipOp("[")) {
                e = parseSubscript(std::move(e), at);
            } else if (isOp("(")) {
                e = parseCall(std::move(e));
            } else {
                return e;
            }
        }
    }

    // Expects the "[" to be consumed already. x[1:5:2] fills `b`, `c` and `d` with 1, 5 and 2; an
    // omitted bound stays null, so x[::2] sets just `d`. The flag is needed because x[:] has no
    // bounds and is still a slice.
    ExprPtr parseSubscript(ExprPtr target, const Token &at) {
        ExprPtr start, stop, step;
        bool slice = false;
        if (!isOp(":")) start = parseExpression();
        if (skipOp(":")) {
            slice = true;
            if (!isOp("]") && !isOp(":")) stop = parseExpression();
            if (skipOp(":") && !isOp("]")) step = parseExpression();
        }
        expectOp("]");
        if (!slice) {
            auto g = make(Expr::Type::Getitem, at);
            g->a = std::move(target);
            g->b = std::move(start);
            return seal(std::move(g));
        }
        auto s = make(Expr::Type::Slice, at);
        s->a = std::move(target);
        s->b = std::move(start);
        s->c = std::move(stop);
        s->d = std::move(step);
        return seal(std::move(s));
    }

    void parseArgs(std::vector<Arg> &args) {
        expectOp("(");
        bool named = false;
        while (!isOp(")")) {
            if (!args.empty()) expectOp(",");
            if (isOp(")")) break;
            Arg a;
            // A keyword argument is spotted by the "=" after a name. "==" is a token of its own,
            // so f(x == 1) stays positional.
            if (cur().type == TokenType::Name && peek().type == TokenType::Operator && peek().text == QLatin1String("=")) {
                a.name = cur().text;
                next();
                next();
                named = true;
            } else if (named) {
                fail(QStringLiteral("positional argument follows keyword argument"));
            }
            a.value = parseExpression();
            args.push_back(std::move(a));
        }
        expectOp(")");
    }

    ExprPtr parseCall(ExprPtr target) {
        auto c = make(Expr::Type::Call, cur());
        c->a = std::move(target);
        parseArgs(c->args);
        return seal(std::move(c));
    }

    // Runs after the suffixes, so a filter or test applies to the whole of a.b(c). Passing false
    // for `chain` returns to this loop after each filter, which lets pipes, tests and calls
    // alternate: "x|length is even" tests the result of the filter.
    ExprPtr parseFilterExpr(ExprPtr e) {
        while (true) {
            if (isOp("|")) {
                next();
                e = parseFilterChain(std::move(e), false);
            } else if (isName("is")) {
                e = parseTest(std::move(e));
            } else if (isOp("(")) {
                e = parseCall(std::move(e));
            } else {
                return e;
            }
        }
    }

    // After a "|": name[(args)] and, when `chain`, further "| name" parts.
    ExprPtr parseFilterChain(ExprPtr e, bool chain) {
        do {
            Token at = cur();
            auto f = make(Expr::Type::Filter, at);
            f->name = expectName();
            while (isOp(".") && peek().type == TokenType::Name) {
                next();
                f->name += QLatin1Char('.') + cur().text;
                next();
            }
            if (isOp("(")) parseArgs(f->args);
            f->a = std::move(e);
            e = seal(std::move(f));
        } while (chain && skipOp("|"));
        return e;
    }

    ExprPtr parseTest(ExprPtr e) {
        Token at = cur();
        next();  // is
        auto t = make(Expr::Type::Test, at);
        t->negated = skipName("not");
        t->name = expectName();
        while (isOp(".") && peek().type == TokenType::Name) {
            next();
            t->name += QLatin1Char('.') + cur().text;
            next();
        }
        // An argument may stand without parentheses: "x is divisibleby 3" means the same as "x is
        // divisibleby(3)". The words else, or and and are excluded, since in "a if x is defined
        // else b" the else belongs to the conditional and not to the test.
        if (isOp("(")) {
            parseArgs(t->args);
        } else if ((cur().type == TokenType::Name || cur().type == TokenType::String || cur().type == TokenType::Integer ||
                    cur().type == TokenType::Float || isOp("(") || isOp("[") || isOp("{")) &&
                   !isName("else") && !isName("or") && !isName("and")) {
            // Has to come before parsePrimary, which would take "is" as a variable name.
            if (isName("is")) fail(QStringLiteral("You cannot chain multiple tests with is"));
            Arg a;
            // A bare argument takes suffixes but no operators, so "x is divisibleby n + 1" groups
            // as (x is divisibleby n) + 1.
            a.value = parsePostfix(parsePrimary());
            t->args.push_back(std::move(a));
        }
        t->a = std::move(e);
        return seal(std::move(t));
    }
};

}  // namespace

// The name is stored in the tree and plays no part in errors: a TemplateError raised by the lexer
// or the parser passes through with its message, line and column. The tree is handed out as const,
// so holders can share it without changing it.
std::shared_ptr<const TemplateAst> parseTemplate(const QString &source, const QString &name, const LexerOptions &options) {
    Parser p(tokenize(source, options));
    auto ast = std::make_shared<TemplateAst>();
    ast->name = name;
    ast->body = p.parseAll();
    return ast;
}

}  // namespace templating::jinja
