"""Reference renders with the Python engine, configured as our templates
expect: trim/lstrip blocks (also after {% raw %}), chainable undefined,
attributes read as items, none printed as nothing, booleans written as
"true"/"false" wherever a value becomes text (output, ~, string, join, the
text filters), and the custom round/int/float filters.

stdin: JSON list of {"source", "context", "templates"}; stdout: JSON list of
{"ok", "output"} ("output" holds the error text when ok is false)."""

import json
import math
import re
import sys

import jinja2
import jinja2.compiler
import jinja2.ext
import jinja2.filters
import jinja2.utils


def text(value, seen=None):
    """str() with the system's booleans, also inside printed containers."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (list, tuple, dict, jinja2.utils.Namespace)):
        return _container(value, set() if seen is None else seen)
    return str(value)


def _repr(value, seen):
    if isinstance(value, str):
        return repr(value)
    if isinstance(value, (bool, list, tuple, dict, jinja2.utils.Namespace)):
        return text(value, seen)
    return repr(value)


def _container(value, seen):
    if isinstance(value, jinja2.utils.Namespace):
        attrs = value._Namespace__attrs
        if id(attrs) in seen:
            return "<Namespace {...}>"
        return "<Namespace " + _container(attrs, seen) + ">"
    if id(value) in seen:
        return {list: "[...]", tuple: "(...)", dict: "{...}"}[type(value)]
    seen.add(id(value))
    try:
        if isinstance(value, dict):
            return "{" + ", ".join(_repr(k, seen) + ": " + _repr(v, seen) for k, v in value.items()) + "}"
        inner = ", ".join(_repr(v, seen) for v in value)
        if isinstance(value, tuple):
            return "(" + inner + ("," if len(value) == 1 else "") + ")"
        return "[" + inner + "]"
    finally:
        seen.discard(id(value))


@jinja2.pass_context  # so that outputs are not folded at compile time with str()
def finalize(_context, value):
    return "" if value is None else text(value)


class TextCodeGenerator(jinja2.compiler.CodeGenerator):
    """`~` joins with text() instead of str()."""

    def visit_Concat(self, node, frame):
        self.write("environment.text_join((")
        for arg in node.nodes:
            self.visit(arg, frame)
            self.write(", ")
        self.write("))")


class RawTrimsBlocks(jinja2.ext.Extension):
    """trim_blocks after {% raw %} as after every other statement tag."""

    def preprocess(self, source, name, filename=None):
        return re.sub(r"(\{%[-+]?\s*raw\s*%\})\n", r"\1", source)


class ItemEnvironment(jinja2.Environment):
    code_generator_class = TextCodeGenerator

    def getattr(self, obj, attribute):
        return self.getitem(obj, attribute)


def _text_input(fn):
    def as_text(value):
        return text(value) if isinstance(value, bool) else value

    if getattr(fn, "jinja_pass_arg", None) is None:
        return lambda value, *args, **kwargs: fn(as_text(value), *args, **kwargs)

    def wrapped(passed, value, *args, **kwargs):
        return fn(passed, as_text(value), *args, **kwargs)

    wrapped.jinja_pass_arg = fn.jinja_pass_arg
    return wrapped


@jinja2.pass_environment
def do_join(environment, value, d="", attribute=None):
    if attribute is not None:
        value = map(jinja2.filters.make_attrgetter(environment, attribute), value)
    return text(d).join(text(v) for v in value)


def _is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def _parse_decimal(v):
    if not isinstance(v, str):
        return None
    t = v.strip()
    if not t or any(c not in "0123456789.+-eE" for c in t):
        return None
    try:
        return float(t)
    except ValueError:
        return None


def _round_half_away(x):
    a = abs(x)
    r = math.floor(a)
    if a - r >= 0.5:
        r += 1
    return math.copysign(r, x)


def do_round(value, precision=0):
    if precision < 0 or precision > 15:
        raise ValueError("round: precision must be greater than 0 and below than 15")
    if not _is_number(value):
        raise TypeError("round: invalid type")
    if precision == 0:
        return value if isinstance(value, int) else int(_round_half_away(value))
    f = 10 ** precision
    return _round_half_away(value * f) / f


def do_int(value, default=None):
    if isinstance(value, int) and not isinstance(value, bool):
        return value
    if isinstance(value, float):
        return int(value)
    if isinstance(value, str):
        try:
            return int(value.strip())
        except ValueError:
            pass
        d = _parse_decimal(value)
        if d is not None:
            return int(d)
    if default is not None:
        return default
    raise TypeError("int: invalid type")


def do_float(value, default=None):
    if _is_number(value):
        return float(value)
    d = _parse_decimal(value)
    if d is not None:
        return d
    if default is not None:
        return float(default) if _is_number(default) else default
    raise TypeError("float: invalid type")


def render(case):
    env = ItemEnvironment(
        trim_blocks=True,
        lstrip_blocks=True,
        undefined=jinja2.ChainableUndefined,
        finalize=finalize,
        loader=jinja2.DictLoader(case.get("templates", {})),
        extensions=[RawTrimsBlocks],
        optimized=False,
    )
    env.text_join = lambda seq: "".join(text(v) for v in seq)
    for name in ("upper", "lower", "capitalize", "title", "trim", "replace", "center", "indent"):
        env.filters[name] = _text_input(env.filters[name])
    env.filters.update({"string": text, "join": do_join, "round": do_round, "int": do_int, "float": do_float})
    try:
        return {"ok": True, "output": env.from_string(case["source"]).render(**case.get("context", {}))}
    except Exception as e:  # noqa: BLE001 - every failure is an answer here
        return {"ok": False, "output": str(e)}


def main():
    cases = json.load(sys.stdin)
    json.dump([render(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
