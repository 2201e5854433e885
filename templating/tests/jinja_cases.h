/*
 * Supplies expected renderings for the template engine as plain string data, built once and handed
 * out by reference. Each row is a render of its own: source, context and includable components go
 * in, and either an output or a failure is expected, with the error member deciding which. No row
 * relies on another, so rows can be run in any order or singly. The members are filled by
 * position, which makes their order part of the table's format.
 */
#pragma once

// The engine's case table: template, context (JSON), components that may be
// included (JSON object id -> code) and the expected output, or for error
// cases a part of the message and its position. The engine test checks the
// expectations; the differential test renders the same table with the
// Python engine and requires identical outcomes.

#include <nlohmann/json.hpp>

#include <ostream>
#include <vector>

namespace templating::jinja::testing {

struct EngineCase {
    // A label for people, not a key: nothing here checks that it is unique. It is what PrintTo
    // shows for the row, so a new row needs a name that sets it apart from its neighbours, as with
    // "loop changed" and "loop changed with several values".
    const char *name;
    // Two layers of escapes meet here. In an ordinary literal C++ turns \n into a real line break
    // before the engine sees it; in a raw literal the backslash reaches the engine's own lexer.
    // The "string escapes" row depends on this: its source is raw, so the engine must decode
    // 'x\ty' itself, while the expected text holds a tab already made by C++. Writing that source
    // as an ordinary literal would no longer test the engine's decoding.
    const char *source;
    // The keys become the template's variables, and a name not listed is undefined. JSON types
    // matter: in the "indented nc program" row the diameter 10 is an integer and prints as D10,
    // not D10.0. The same row shows the data steering the output, as 10 passes the test "greater
    // than 5" and prints the tool line, while 3.5 fails it and prints the skip line. A row that
    // gives an output must write the empty object out, because the output comes after it.
    const char *context = "{}";
    // Blanks and line breaks are part of the expectation. "a" followed by two line breaks renders
    // with one, as a single final break is dropped. In "trim and lstrip blocks" the indentation
    // before a block tag and the break right after it vanish, while the two blanks before X stay
    // because they belong to the text. A print tag loses neither, which "lstrip not for prints"
    // holds fixed. In rows that expect a failure this is empty and only fills the position.
    const char *expected = "";
    // The null pointer, not an empty string, marks a row that must succeed; an empty string would
    // be a part of any message. Case counts when choosing the part: an unclosed print tag gives
    // "unexpected end of template", a missing endif gives "Unexpected end of template". Rows with
    // includable components write nullptr here just to reach the last member.
    const char *error = nullptr;  // part of the message when the render must fail
    int line = 0;                 // expected position of the error, 0 to skip
    // Columns count from 1 too, and which token they point at depends on the error. In "a{{ 1 / 0
    // }}" column 7 is the division sign, and an addition of mixed types also points at its
    // operator. A failed comparison points at the left operand instead, column 4 in "{{ 1 < 'a'
    // }}". An unknown filter points at its name, and a call of something undefined at the opening
    // bracket, column 11 in "{{ nothing() }}". A change in how the parser records positions shows
    // up here first.
    int column = 0;
    // Each key is the id an include tag names, each value that component's code. In "include
    // component" prog is 42 and the header renders as "O42 (HEADER)"; its own final line break is
    // dropped and the break after the include tag is eaten, so N3 follows directly on the same
    // line. Components see the context and loop variables of the place that includes them, but
    // what they set stays inside: the "setter" row prints empty brackets. With the default empty
    // object an include finds nothing, which "ignore missing" turns into empty output.
    const char *templates = "{}";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// EngineCase. Without it a failing parameter would be shown as the raw bytes of the struct, mostly
// pointers. It is inline because the header may be included in several source files.
inline void PrintTo(const EngineCase &c, std::ostream *os) { *os << c.name; }

// The table is built on the first call and lives until the program ends, so references and
// pointers to rows stay valid. Initialisation of a local static is thread-safe, and as the
// function is inline, source files that include the header share one table. The rows own no
// memory: their members point at string literals, so text assembled at run time must not be put in
// without something to keep it alive.
inline const std::vector<EngineCase> &engineCases() {
    // Arithmetic follows Python: -7 floor-divided by 2 is -4, and -7 modulo 3 is 2. Text does so
    // only in part, as booleans print in lower case, while none prints as nothing alone but as
    // None in a list or after a tilde. Loop filters run item by item: with depth -10 and step 4
    // the heights 0, -4 and -8 pass, -12 does not, so three lines come out. Asking for loop.last
    // looks ahead under the state of that moment, so setting ns.n to 3 first makes 4 follow 1.
    static const std::vector<EngineCase> cases = {
        // Printing and literals
        {"text only", "G0 X0\nG1 Y1", "{}", "G0 X0\nG1 Y1"},
        {"final newline dropped", "a\n\n", "{}", "a\n"},
        {"print values", "{{ 1 }}|{{ 2.5 }}|{{ 'a' }}|{{ true }}|{{ none }}|{{ missing }}", "{}", "1|2.5|a|true||"},
        {"float repr", "{{ 1e16 }} {{ 1e-5 }} {{ 0.1 + 0.2 }} {{ 3.0 }} {{ 1.5e300 * 1e10 }} {{ -0.0 }}", "{}",
         "1e+16 1e-05 0.30000000000000004 3.0 inf -0.0"},
        {"inf print", "{{ 1e308 * 10 }}", "{}", "inf"},
        {"string escapes", R"({{ 'a\'b' }}{{ "c\"d" }}{{ 'x\ty' }}{{ 'n\\m' }}{{ '\u00e9' }})", "{}", "a'bc\"dx\tyn\\m\xc3\xa9"},
        {"adjacent strings", "{{ 'ab' 'cd' }}", "{}", "abcd"},
        {"list and dict repr", "{{ [1, 'a', none, true, 2.0] }} {{ {'k': 'v', 2: [3]} }} {{ (1,) }} {{ (1, 2) }}", "{}",
         "[1, 'a', None, true, 2.0] {'k': 'v', 2: [3]} (1,) (1, 2)"},
        {"repr quotes", "{{ [\"it's\", 'say \"x\"'] }}", "{}", "[\"it's\", 'say \"x\"']"},
        {"numbers with underscores", "{{ 1_000 + 1 }}", "{}", "1001"},
        // A boolean's text is "true"/"false" wherever it becomes text, so
        // that M8={{ coolant }} writes back what a bool variable holds.
        {"booleans as text", "M8={{ on }} {{ 'M9=' ~ off }} {{ on|string }} {{ [on, off, 1]|join(',') }} {{ on|upper }} {{ off|replace('f', 'F') }} [{{ on|center(6) }}] {{ true }}",
         R"({"on": true, "off": false})", "M8=true M9=false true true,false,1 TRUE False [ true ] true"},
        {"booleans inside printed values", "{{ [on, (off,)] }} {{ {'on': on} }} {{ missing|default(on) }}", R"({"on": true, "off": false})",
         "[true, (false,)] {'on': true} true"},

        // Arithmetic with Python semantics
        {"arithmetic", "{{ 7 // 2 }} {{ -7 // 2 }} {{ 7 // -2 }} {{ -7 % 3 }} {{ 7 % -3 }} {{ 10 / 4 }} {{ 4 / 2 }} {{ 2 ** 10 }} {{ 2 ** -1 }}",
         "{}", "3 -4 -4 2 -2 2.5 2.0 1024 0.5"},
        {"float floor and mod", "{{ 7.5 // 2 }} {{ -7.5 % 2 }} {{ 1 + 2.0 }}", "{}", "3.0 0.5 3.0"},
        {"precedence", "{{ 1 + 2 * 3 }} {{ (1 + 2) * 3 }} {{ -2 ** 2 }} {{ 2 ** 3 ** 2 }} {{ 10 - 2 - 3 }}", "{}", "7 9 4 64 5"},
        {"booleans are numbers", "{{ true + 1 }} {{ true == 1 }} {{ 1 == 1.0 }}", "{}", "2 true true"},
        {"string and list operators", "{{ 'ab' + 'cd' }} {{ 'ab' * 3 }} {{ [1] + [2] }} {{ [0] * 3 }} {{ 3 * 'x' }}", "{}",
         "abcd ababab [1, 2] [0, 0, 0] xxx"},
        {"tilde concatenation", "{{ 'X' ~ 1 ~ 2.5 ~ none ~ missing ~ true }}", "{}", "X12.5Nonetrue"},
        {"division by zero", "a{{ 1 / 0 }}", "{}", "", "division by zero", 1, 7},
        {"undefined in arithmetic", "{{ x + 1 }}", "{}", "", "'x' is undefined", 1, 6},
        {"mixed types", "{{ 'a' + 1 }}", "{}", "", "unsupported operand", 1, 8},

        // Comparison and logic
        {"comparisons", "{{ 1 < 2 }} {{ 2 <= 1 }} {{ 'a' < 'b' }} {{ [1, 2] < [1, 3] }} {{ 1 < 2 < 3 }} {{ 3 > 2 > 2 }} {{ 1 != 2 }}",
         "{}", "true false true true true false true"},
        {"logic returns operands", "{{ 0 or 'x' }} {{ 'a' and 'b' }} {{ not 0 }} {{ none or missing or 5 }} {{ not (1 and 0) }}", "{}",
         "x b true 5 true"},
        {"in operator", "{{ 'b' in 'abc' }} {{ 2 in [1, 2] }} {{ 'k' in {'k': 1} }} {{ 3 not in [1] }} {{ 1 in missing }}", "{}",
         "true true true true false"},
        {"conditional expression", "{{ 'y' if x > 1 else 'n' }}{{ 'z' if false }}|{{ 1 if 0 else 2 if 0 else 3 }}", "{\"x\": 2}",
         "y|3"},
        {"incomparable", "{{ 1 < 'a' }}", "{}", "", "not supported", 1, 4},

        // Variables, items, attributes, slices
        {"item access as attribute", "{{ tool.name }} {{ tool['dia'] }} {{ tools[1].name }} {{ tools[-1].dia }} {{ tools.0.name }}",
         R"({"tool": {"name": "T1", "dia": 10}, "tools": [{"name": "A", "dia": 1}, {"name": "B", "dia": 2.5}]})",
         "T1 10 B 2.5 A"},
        {"chainable undefined", "[{{ a.b.c }}][{{ tool.missing.deeper }}][{{ list[10] }}][{{ a['x'][0] }}]",
         R"({"tool": {}, "list": [1]})", "[][][][]"},
        {"slices", "{{ 'abcdef'[1:3] }} {{ 'abcdef'[::-1] }} {{ [1, 2, 3, 4][::2] }} {{ [1, 2, 3][-2:] }} {{ 'abc'[:-1] }} {{ [1,2,3][5:] }}",
         "{}", "bc fedcba [1, 3] [2, 3] ab []"},
        {"string index", "{{ 'abc'[0] }}{{ 'abc'[-1] }}", "{}", "ac"},

        // Whitespace control
        {"trim and lstrip blocks", "  {% if true %}\n  X\n  {% endif %}\nend", "{}", "  X\nend"},
        {"minus strips all", "a  \n  {%- if true -%}  \n  b  {{- ' c ' -}}  \n d{% endif %}", "{}", "ab c d"},
        {"plus keeps", "  {%+ if true +%}\nx{% endif %}", "{}", "  \nx"},
        {"lstrip not for prints", "  {{ 1 }}\n    {# note #}\nA", "{}", "  1\nA"},
        {"comment trims", "a\n{# comment\n spanning #}\nb {#- x -#}   c", "{}", "a\nbc"},
        {"lstrip only at line start", "x {% if true %}y{% endif %}", "{}", "x y"},
        {"raw block", "{% raw %}{{ not }}{% endraw %}\n{{ 1 }}", "{}", "{{ not }}1"},
        {"raw trims its line break", "{% raw %}\n{{ x }}\n{% endraw %}\nA", "{}", "{{ x }}\nA"},
        {"raw indented", "N1\n  {% raw %}\n  G0 {{ x }}\n  {% endraw %}\nN2", "{}", "N1\n  G0 {{ x }}\nN2"},
        {"raw with strip marks", "A\n{%- raw -%}\n  {{ x }}  \n{%- endraw %}\nB", "{}", "A{{ x }}B"},
        {"block after print keeps indent", "{{ 1 }}  {% if true %}2{% endif %}", "{}", "1  2"},

        {"indented nc program",
         "%\nO{{ prog }}\n{% for t in tools %}\n    {% if t.d > 5 %}\n  T{{ t.n }} M6 (D{{ t.d }})\n    {% else %}\n  (skip {{ t.n }})\n    {% endif %}\n{% endfor %}\nM30\n%",
         R"({"prog": 1000, "tools": [{"n": 1, "d": 10}, {"n": 2, "d": 3.5}]})", "%\nO1000\n  T1 M6 (D10)\n  (skip 2)\nM30\n%"},
        {"strip marks around else", "A\n{%- if x -%}\n  yes\n{%- else -%}\n  no\n{%- endif -%}\nB", "{}", "AnoB"},
        {"print strip marks", "N1\n  {{- ' X' -}}  \nN2", "{}", "N1 XN2"},
        {"comment at line start keeps text after", "  {# c #}G0\n\t{# t #}\n", "{}", "G0\n"},
        {"set from default", "{% set feed = feed|default(100) %}F{{ feed }} F{{ rate|default(5)|float }}", "{}", "F100 F5.0"},
        // Conditions
        {"if elif else", "{% for x in [1, 2, 3] %}{% if x == 1 %}one{% elif x == 2 %}two{% else %}many{% endif %} {% endfor %}", "{}",
         "one two many "},
        {"truthiness", "{% for v in [0, 1, '', 'a', [], [0], {}, none, 0.0] %}{{ 'T' if v else 'F' }}{% endfor %}", "{}", "FTFTFTFFF"},

        // Loops
        {"loop variables",
         "{% for t in ['a', 'b', 'c'] %}{{ loop.index }}{{ loop.index0 }}{{ loop.revindex }}{{ loop.revindex0 }}{{ loop.first }}"
         "{{ loop.last }}{{ loop.length }};{% endfor %}",
         "{}", "1032truefalse3;2121falsefalse3;3210falsetrue3;"},
        {"loop else and filter", "{% for x in [] %}x{% else %}empty{% endfor %}|{% for x in range(10) if x is odd %}{{ x }}{{ '/' ~ loop.length if loop.last }}{% endfor %}",
         "{}", "empty|13579/5"},
        {"loop cycle and neighbours", "{% for x in [1, 2, 3] %}{{ loop.cycle('a', 'b') }}{{ loop.previtem }}{{ loop.nextitem }} {% endfor %}",
         "{}", "a2 b13 a2 "},
        {"nested loops and depth", "{% for a in [1, 2] %}{% for b in 'xy' %}{{ a }}{{ b }}{{ loop.depth }}{{ loop.index }} {% endfor %}{% endfor %}",
         "{}", "1x11 1y12 2x11 2y12 "},
        {"unpacking", "{% for k, v in {'a': 1, 'b': 2}|items %}{{ k }}={{ v }} {% endfor %}{% for a, b in [[1, 2], (3, 4)] %}{{ a + b }}{% endfor %}",
         "{}", "a=1 b=2 37"},
        {"dict iterates keys", "{% for k in {'x': 1, 'y': 2} %}{{ k }}{% endfor %}", "{}", "xy"},
        {"range forms", "{{ range(3)|list }} {{ range(1, 4)|list }} {{ range(10, 0, -3)|list }}", "{}", "[0, 1, 2] [1, 2, 3] [10, 7, 4, 1]"},
        {"iterate undefined", "{% for x in nothing %}x{% else %}none{% endfor %}", "{}", "none"},
        // A loop filter is decided as the loop reaches each item, so the body
        // steers it: a peck-drilling loop stops when the depth is reached.
        {"loop filter decided item by item",
         "{% set ns = namespace(z=0) %}{% for i in range(10) if ns.z > depth %}P{{ i }} Z{{ ns.z }}\n{% set ns.z = ns.z - step %}{% endfor %}",
         R"({"depth": -10, "step": 4})", "P0 Z0\nP1 Z-4\nP2 Z-8\n"},
        {"loop filter looked ahead when asked",
         "{% set ns = namespace(n=0) %}{% for i in range(6) if i > ns.n %}{{ i }}{% if loop.first %}{% set ns.n = 3 %}{% endif %}"
         "{{ '/' ~ loop.length ~ '/' ~ loop.revindex if loop.last }}{{ '>' ~ loop.nextitem if loop.nextitem is defined }} {% endfor %}",
         "{}", "1>4 4>5 5/3/1 "},
        {"loop filter rejecting all", "{% for i in [1, 2] if i > 5 %}{{ i }}{% else %}none{% endfor %}", "{}", "none"},
        {"loop changed", "{% for t in tools %}{% if loop.changed(t.g) %}({{ t.g }}){% endif %}{{ t.n }} {% endfor %}",
         R"({"tools": [{"g": "A", "n": 1}, {"g": "A", "n": 2}, {"g": "B", "n": 3}, {"g": "A", "n": 3}]})", "(A)1 2 (B)3 (A)3 "},
        {"loop changed with several values", "{% for x in [1, 1, 2] %}{{ loop.changed(x, 'a') }},{{ loop.changed(x, 'a') }};{% endfor %}", "{}",
         "true,false;false,false;true,false;"},
        {"range at the ends of 64 bits",
         "{{ range(9223372036854775806, 9223372036854775807, 2)|length }} {{ range(0, -9223372036854775807-1, -9223372036854775807-1)|list }} "
         "{{ range(-9223372036854775807-1, 9223372036854775807, 9223372036854775807)|list }} {{ range(9223372036854775807, 9223372036854775805, -1)|list }}",
         "{}", "1 [0] [-9223372036854775808, -1, 9223372036854775806] [9223372036854775807, 9223372036854775806]"},
        {"range too long at the ends of 64 bits", "{{ range(9223372036854775807, -9223372036854775807-1, -1)|length }}", "{}", "", "Range too big"},
        {"iterate number", "{% for x in 5 %}{% endfor %}", "{}", "", "not iterable", 1, 4},

        // Assignment and scoping
        {"set and scoping", "{% set c = 0 %}{% for i in [1, 2, 3] %}{% set c = c + 1 %}{{ c }}{% endfor %}{{ c }}", "{}", "1110"},
        {"set in if leaks", "{% if true %}{% set x = 5 %}{% endif %}{{ x }}", "{}", "5"},
        {"loop variable does not persist", "{% for i in range(3) %}{% if i == 0 %}{% set x = 5 %}{% endif %}{{ x }},{% endfor %}", "{}",
         "5,,,"},
        {"tuple set", "{% set a, b = 1, 2 %}{{ b }}{{ a }}", "{}", "21"},
        {"block set with filter", "{% set body | upper %}g0 x{{ 1 }}{% endset %}[{{ body }}]", "{}", "[G0 X1]"},
        {"namespace counter", "{% set ns = namespace(n=0) %}{% for i in range(4) %}{% set ns.n = ns.n + i %}{% endfor %}{{ ns.n }}", "{}",
         "6"},
        {"namespace holding itself", "{% set ns = namespace() %}{% set ns.me = ns %}{% set ns.v = 1 %}{{ ns.me.me.v }}", "{}", "1"},
        // A value met again inside itself prints as Python marks it.
        {"namespace printing itself", "{% set ns = namespace() %}{% set ns.me = ns %}{{ ns }}|{{ ns|string }}", "{}",
         "<Namespace {'me': <Namespace {...}>}>|<Namespace {'me': <Namespace {...}>}>"},
        {"list holding its namespace", "{% set ns = namespace() %}{% set ns.l = [ns] %}{{ ns.l }}|{{ ns }}|{{ [ns.l, ns.l] }}", "{}",
         "[<Namespace {'l': [...]}>]|<Namespace {'l': [<Namespace {...}>]}>|[[<Namespace {'l': [...]}>], [<Namespace {'l': [...]}>]]"},
        {"list nested 100 000 deep", "{% set ns = namespace(l=[]) %}{% for i in range(100000) %}{% set ns.l = [ns.l] %}{% endfor %}{{ ns.l }}",
         "{}", "", "nested too deeply"},
        {"namespaces chained 100 000 deep",
         "{% set ns = namespace(l=[]) %}{% for i in range(100000) %}{% set ns.l = [namespace(v=ns.l)] %}{% endfor %}{{ ns.l }}", "{}", "",
         "maximum recursion depth exceeded"},
        {"context variable hidden by set", "{% set x = 'local' %}{{ x }}", R"({"x": "ctx"})", "local"},
        {"with block", "{% with a = 1, b = 2 %}{{ a + b }}{% endwith %}{{ a }}", "{}", "3"},

        // Macros and calls
        {"macro with defaults", "{% macro drill(x, y, depth=5) %}G81 X{{ x }} Y{{ y }} Z-{{ depth }}{% endmacro %}{{ drill(1, 2) }}\n{{ drill(3, y=4, depth=6) }}",
         "{}", "G81 X1 Y2 Z-5\nG81 X3 Y4 Z-6"},
        {"macro sees later globals", "{% macro m() %}{{ v }}{% endmacro %}{% set v = 3 %}{{ m() }}", "{}", "3"},
        {"macro varargs", "{% macro m(a) %}{{ a }}{{ varargs|join(',') }}{% endmacro %}{{ m(1, 2, 3) }}", "{}", "12,3"},
        {"recursive macro", "{% macro f(n) %}{{ n }}{% if n > 0 %}{{ f(n - 1) }}{% endif %}{% endmacro %}{{ f(3) }}", "{}", "3210"},
        {"call block", "{% macro wrap() %}[{{ caller() }}]{% endmacro %}{% call wrap() %}inner{% endcall %}", "{}", "[inner]"},
        {"filter block", "{% filter upper %}abc{{ 'd' }}{% endfilter %}", "{}", "ABCD"},
        {"call undefined", "{{ nothing() }}", "{}", "", "'nothing' is undefined", 1, 11},

        // Include through the loader
        {"include component", "N1\n{% include 'header' %}\nN3", R"({"prog": 42})", "N1\nO42 (HEADER)N3", nullptr, 0, 0,
         R"({"header": "O{{ prog }} ({{ 'header'|upper }})\n"})"},
        {"include sees loop variables", "{% for i in [1, 2] %}{% include 'line' %}{% endfor %}", "{}", "L1L2", nullptr, 0, 0,
         R"({"line": "L{{ i }}"})"},
        {"include sets stay inside", "{% include 'setter' %}[{{ y }}]", "{}", "[]", nullptr, 0, 0, R"({"setter": "{% set y = 1 %}"})"},
        {"include ignore missing", "a{% include 'nope' ignore missing %}b", "{}", "ab"},

        // Built-in filters
        {"text filters", "{{ 'abC dEf'|upper }} {{ 'ABC'|lower }} {{ 'hello WORLD'|capitalize }} {{ 'hello world-foo(bar'|title }} [{{ '  x  '|trim }}] {{ 'xxaxx'|trim('x') }}",
         "{}", "ABC DEF abc Hello world Hello World-Foo(Bar [x] a"},
        {"replace", "{{ 'a-b-c'|replace('-', '+') }} {{ 'aaa'|replace('a', 'b', 2) }} {{ 'ab'|replace('', '.') }}", "{}", "a+b+c bba .a.b."},
        {"default", "{{ x|default('d') }} {{ ''|default('e') }} {{ ''|default('e', true) }} {{ none|d('n') }} {{ 0|default(5) }}", "{}",
         "d  e  0"},
        {"length and count", "{{ 'abc'|length }} {{ [1, 2]|count }} {{ {'a': 1}|length }} {{ missing|length }}", "{}", "3 2 1 0"},
        {"join first last", "{{ [1, 2, 3]|join(', ') }} {{ 'abc'|join('-') }} {{ [1, 2]|first }} {{ [1, 2]|last }} {{ 'xyz'|first }} [{{ []|first }}]",
         R"({"t": [{"n": "a"}, {"n": "b"}]})", "1, 2, 3 a-b-c 1 2 x []"},
        {"join attribute", "{{ t|join('/', attribute='n') }}", R"({"t": [{"n": "a"}, {"n": "b"}]})", "a/b"},
        {"list reverse", "{{ 'ab'|list }} {{ [1, 2, 3]|reverse|list }} {{ 'abc'|reverse }}", "{}", "['a', 'b'] [3, 2, 1] cba"},
        {"sort", "{{ [3, 1, 2]|sort }} {{ ['b', 'A', 'c']|sort }} {{ ['b', 'A', 'c']|sort(case_sensitive=true) }} {{ [1, 3, 2]|sort(reverse=true) }} {{ t|sort(attribute='d')|join(',', attribute='n') }}",
         R"({"t": [{"n": "x", "d": 3}, {"n": "y", "d": 1}]})", "[1, 2, 3] ['A', 'b', 'c'] ['A', 'b', 'c'] [3, 2, 1] y,x"},
        {"unique min max sum", "{{ ['a', 'A', 'b', 'a']|unique|list }} {{ [3, 1, 2]|min }} {{ [3, 1, 2]|max }} {{ ['b', 'A']|min }} {{ [1, 2.5]|sum }} {{ [1, 2]|sum(start=10) }} {{ t|sum(attribute='d') }}",
         R"({"t": [{"d": 3}, {"d": 1}]})", "['a', 'b'] 1 3 A 3.5 13 4"},
        {"abs string center indent", "{{ -3|abs }} {{ -2.5|abs }} {{ 12|string ~ 'x' }} [{{ 'ab'|center(7) }}] [{{ 'a\nb\n\nc'|indent(2) }}] [{{ 'a\nb'|indent(2, true) }}] [{{ 'a\n\nb'|indent('> ', blank=true) }}]",
         "{}", "3 2.5 12x [   ab  ] [a\n  b\n\n  c] [  a\n  b] [a\n> \n> b]"},
        {"format", "{{ '%05.2f|%s|%d|%-4s|%+d|%x|%%'|format(3.14159, 'a', 3.9, 'b', 5, 255) }} {{ '%(a)s-%(b)03d'|format(a='x', b=7) }} {{ 'N%d' % 5 }} {{ '%s:%s' % (1, 2) }}",
         "{}", "03.14|a|3|b   |+5|ff|% x-007 N5 1:2"},
        {"format errors", "{{ '%d %d'|format(1) }}", "{}", "", "not enough arguments", 1, 12},
        {"filter chain with arguments", "{{ ' a,b '|trim|replace(',', ';')|upper }}", "{}", "A;B"},
        {"unary minus binds before filter", "{{ -3|abs }} {{ -(3|abs) }}", "{}", "3 -3"},
        {"unknown filter", "\n  {{ 1|nosuch }}", "{}", "", "No filter named 'nosuch'", 2, 8},
        {"map", "{{ tools|map(attribute='n')|join(',') }} {{ [1, 2.5]|map('string')|list }} {{ ['a', 'b']|map('upper')|join }} "
                "{{ tools|map(attribute='x', default='-')|list }} {{ [' a ', 'b.']|map('trim', '. ')|list }} {{ pts|map(attribute='1')|list }}",
         R"({"tools": [{"n": "T1"}, {"n": "T2", "x": 1}], "pts": [[1, 2], [3, 4]]})", "T1,T2 ['1', '2.5'] AB ['-', 1] ['a', 'b'] [2, 4]"},
        {"map errors", "{{ [1]|map('nosuch')|list }}", "{}", "", "No filter named 'nosuch'"},
        {"select and reject", "{{ tools|selectattr('x')|map(attribute='n')|join }} {{ tools|selectattr('d', 'gt', 5)|map(attribute='n')|join }} "
                              "{{ tools|rejectattr('x')|map(attribute='n')|join }} {{ [1, 2, 3, 4]|select('even')|list }} {{ [0, 1, '', 'a']|reject|list }} "
                              "{{ tools|selectattr('n', 'in', ['T2', 'T3'])|map(attribute='d')|list }}",
         R"({"tools": [{"n": "T1", "d": 3}, {"n": "T2", "x": 1, "d": 8}, {"n": "T3", "d": 10}]})", "T2 T2T3 T1T3 [2, 4] [0, ''] [8, 10]"},
        {"selectattr unknown test", "{{ [1]|selectattr('a', 'nosuch')|list }}", "{}", "", "No test named 'nosuch'"},
        {"dictsort", "{{ d|dictsort }} {{ d|dictsort(by='value') }} {{ d|dictsort(reverse=true)|first }} {% for k, v in d|dictsort %}{{ k }}={{ v }};{% endfor %} "
                     "{{ {'b': 1, 'A': 2, 'a': 0}|dictsort }} {{ {'b': 1, 'A': 2}|dictsort(true) }}",
         R"({"d": {"z": 1, "a": 3, "m": 2}})",
         "[('a', 3), ('m', 2), ('z', 1)] [('z', 1), ('m', 2), ('a', 3)] ('z', 1) a=3;m=2;z=1; [('A', 2), ('a', 0), ('b', 1)] [('A', 2), ('b', 1)]"},
        {"dictsort by neither", "{{ {'a': 1}|dictsort(by='x') }}", "{}", "", "You can only sort by either"},

        // Tests
        {"is tests",
         "{{ x is defined }}{{ y is undefined }}{{ none is none }}{{ 1 is number }}{{ true is number }}{{ 1 is integer }}{{ true is integer }}"
         "{{ 1.0 is float }}{{ 'a' is string }}{{ false is boolean }}{{ 4 is even }}{{ 3 is odd }}{{ 9 is divisibleby 3 }}"
         "{{ 9 is divisibleby(4) }}{{ [1] is sequence }}{{ 'a' is sequence }}{{ {} is mapping }}{{ [] is mapping }}",
         R"({"x": 1})", "truetruetruetruetruetruefalsetruetruetruetruetruetruefalsetruetruetruefalse"},
        {"comparison tests", "{{ 3 is eq 3 }}{{ 3 is ne 3 }}{{ 2 is lt 3 }}{{ 3 is le 3 }}{{ 4 is gt 3 }}{{ 3 is ge 4 }}{{ 2 is in [1, 2] }}{{ x is not defined }}{{ 'ab' is lower }}{{ 'AB' is upper }}",
         "{}", "truefalsetruetruetruefalsetruetruetruetrue"},
        {"undefined test name", "{{ 1 is nosuch }}", "{}", "", "No test named 'nosuch'", 1, 6},

        // Custom filters
        {"round filter", "{{ 2.5|round }} {{ -2.5|round }} {{ 1.234|round(2) }} {{ 3|round }} {{ 0.125|round(2) }} {{ 7|round(1) }}", "{}",
         "3 -3 1.23 3 0.13 7.0"},
        {"round precision", "{{ 1.5|round(16) }}", "{}", "", "round: precision must be greater than 0 and below than 15", 1, 8},
        {"round negative precision", "{{ 1.5|round(-1) }}", "{}", "", "round: precision must be greater than 0 and below than 15"},
        {"int filter", "{{ '7.9'|int }} {{ 'abc'|int(0) }} {{ -3.9|int }} {{ ' 12 '|int }} {{ 5|int }}", "{}", "7 0 -3 12 5"},
        {"int filter error", "{{ 'abc'|int }}", "{}", "", "int: invalid type: str"},
        {"float filter", "{{ 3|float }} {{ '2.5'|float }} {{ 'x'|float(1) }} {{ '1e3'|float }}", "{}", "3.0 2.5 1.0 1000.0"},
        {"float filter error", "{{ [1]|float }}", "{}", "", "float: invalid type: list"},

        // Syntax errors with positions
        {"unclosed print", "G0\n{{ x ", "{}", "", "unexpected end of template", 2, 1},
        {"unknown tag", "a\nb {% frobnicate %}", "{}", "", "Encountered unknown tag 'frobnicate'", 2, 6},
        {"missing endif", "{% if x %}\nabc", "{}", "", "Unexpected end of template", 2, 4},
        {"bad expression", "{{ 1 + }}", "{}", "", "unexpected 'end of print statement'", 1, 8},
        {"unbalanced bracket", "{{ (1 + 2 }}", "{}", "", "unexpected '}'", 1, 12},
        {"unterminated comment", "x {# y", "{}", "", "missing end of comment tag", 1, 3},
    };
    // Two demands on whoever runs these rows. The round, int and float rows expect the behaviour
    // and messages of TemplateEvaluator's own filters, so the environment must have them
    // registered: 0.125 with precision 2 goes through 12.5 and 13 to 0.13. The rows nested 100 000
    // levels deep expect an ordinary error, so printing must limit its depth; running out of stack
    // would end the whole test process instead of failing one row.
    return cases;
}

}  // namespace templating::jinja::testing
