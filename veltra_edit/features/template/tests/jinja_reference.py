"""Reference renders with the Python engine, configured as our templates
expect: trim/lstrip blocks, chainable undefined, attributes read as items,
none printed as nothing, and the custom round/int/float filters.

stdin: JSON list of {"source", "context", "templates"}; stdout: JSON list of
{"ok", "output"} ("output" holds the error text when ok is false)."""

import json
import math
import sys

import jinja2


class ItemEnvironment(jinja2.Environment):
    def getattr(self, obj, attribute):
        return self.getitem(obj, attribute)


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
        finalize=lambda v: "" if v is None else v,
        loader=jinja2.DictLoader(case.get("templates", {})),
    )
    env.filters.update({"round": do_round, "int": do_int, "float": do_float})
    try:
        return {"ok": True, "output": env.from_string(case["source"]).render(**case.get("context", {}))}
    except Exception as e:  # noqa: BLE001 - every failure is an answer here
        return {"ok": False, "output": str(e)}


def main():
    cases = json.load(sys.stdin)
    json.dump([render(c) for c in cases], sys.stdout)


if __name__ == "__main__":
    main()
