"""The docstrings' examples run as doctests; help() shows each function's
signature and its sections; the type stubs name the same functions with the
same parameters; densify's formulas, evaluated as written, give its bits."""

import ast
import doctest
import inspect
import pathlib
import pydoc
import re

import numpy as np
import pytest

import spikefold
from conftest import assert_bits
from spikefold import _api

FUNCTIONS = {"densify": ("x", "nbns"), "pulsesum": ("spinds", "h_currents", "twin", "weights"),
             "slidedot": ("signal", "kernel", "mode")}
# Keyword-only parameters and their defaults as shown.
KEYWORDS = {"densify": {"positions": "False", "axis": "0"}, "pulsesum": {"axis": "0"},
            "slidedot": {"axis": "None"}}
# Positional parameters that may be left out, and their defaults as shown.
OPTIONAL = {"pulsesum": {"weights": "None"}, "slidedot": {"mode": "'forward'"}}


def test_the_examples_in_the_docstrings_hold():
    failed, attempted = doctest.testmod(_api, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert attempted >= 8 and failed == 0


def test_help_reads_well():
    for name, params in FUNCTIONS.items():
        function = getattr(spikefold, name)
        signature = inspect.signature(function)
        positional = tuple(p for p, v in signature.parameters.items()
                           if v.kind is not inspect.Parameter.KEYWORD_ONLY)
        assert positional == params
        keywords = KEYWORDS.get(name, {})
        assert tuple(p for p in signature.parameters if p not in positional) == tuple(keywords)
        text = pydoc.render_doc(function, renderer=pydoc.plaintext)
        optional = OPTIONAL.get(name, {})
        for p in params:
            default = signature.parameters[p].default
            assert (default is inspect.Parameter.empty) == (p not in optional), (name, p)
        shown = ", ".join(p + (f"={optional[p]}" if p in optional else "") for p in params)
        if keywords:
            shown += ", *, " + ", ".join(f"{k}={v}" for k, v in keywords.items())
        assert f"{name}({shown})" in text
        for section in ("Parameters", "Returns", "Raises", "Examples"):
            assert section in text, (name, section)


def test_the_stubs_match_the_functions():
    stub = pathlib.Path(spikefold.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    defs = {}
    for n in tree.body:
        if isinstance(n, ast.FunctionDef):
            positional = tuple(a.arg for a in n.args.args)
            keywords = tuple(a.arg for a in n.args.kwonlyargs)
            defs.setdefault(n.name, set()).add((positional, keywords))
    # The thread count's functions take one count, or nothing.
    threads = {"get_num_threads": ((), ()), "set_num_threads": (("n",), ()),
               "num_threads": (("n",), ())}
    # The self-test takes a file and verbose=.
    threads["selftest"] = (("file",), ("verbose",))
    for name, signature in threads.items():
        assert defs.pop(name) == {signature}, name
    assert set(defs) == set(FUNCTIONS)
    for name, params in FUNCTIONS.items():
        # Every overload takes the same positional arguments, and only the
        # function's own keywords.
        assert {p for p, _ in defs[name]} == {params}, name
        assert {k for _, k in defs[name]} == {tuple(KEYWORDS.get(name, ()))}, name
    # An optional positional parameter has a default in the stub too.
    for n in tree.body:
        if isinstance(n, ast.FunctionDef) and n.name in OPTIONAL:
            given = [a.arg for a in n.args.args][len(n.args.args) - len(n.args.defaults):]
            assert set(given) == set(OPTIONAL[n.name]), n.name
    classes = {n.name for n in tree.body if isinstance(n, ast.ClassDef)}
    assert classes == {n for n in spikefold.__all__ if n[0].isupper()}
    assert (stub.parent / "py.typed").exists()
    # positions takes a plain bool too (the last overload), weights a number or array.
    annotations = {ast.unparse(a.annotation) for n in tree.body
                   if isinstance(n, ast.FunctionDef) and n.name == "densify"
                   for a in n.args.kwonlyargs if a.arg == "positions"}
    assert annotations == {"Literal[False]", "Literal[True]", "bool"}
    weights = [a for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "pulsesum"
               for a in n.args.args if a.arg == "weights"]
    assert [ast.unparse(a.annotation) for a in weights] == ["Optional[_Real]"]


def densify_formulas():
    """The lines of densify's Notes that give y[...] or t[...], as (where,
    target, expression): where is the text before the colon, with the
    ranges of the indices ("q = 1..k")."""
    lines = []
    for line in _api.densify.__doc__.splitlines():
        found = re.match(r"\s+(.*?):\s+([yt]\[.*?\]) = (.*)$", line)
        if found:
            lines.append(found.groups())
    return lines


def ranges(where):
    """The loops of a formula's line: "m = 1..M-1, q = 1..nb" in order."""
    loops = re.findall(r"(\w) = (\S+?)\.\.(\S+?)(?:,|$)", where)
    if not loops:  # the interior of y: m = 1..M-1, q = 1..nb, r its row
        loops = [("m", "1", "M-1"), ("q", "1", "nb")]
    return loops


def evaluate(loops, names, target, expression, out):
    if not loops:
        index = eval(target[2:-1], {}, names)
        out[index] = eval(expression, {}, names)
        return
    (var, first, last), rest = loops[0], loops[1:]
    for value in range(eval(first, {}, names), eval(last, {}, names) + 1):
        evaluate(rest, {**names, var: value}, target, expression, out)


DENSIFY_FORMULA_CASES = [
    ("nb 4 one column", [[4.0], [8.0]], 4),
    ("nb 3 one column", [[1.0], [7.0], [-2.5]], 3),
    ("nb 5 two columns", [[0.1, -3.0], [0.7, 2.0], [1e-3, 5.0]], 5),
    ("nbns 2.5 three columns", [[1.0, 2.0, 3.0], [0.3, -0.7, 11.0]], 2.5),
    ("nbns 7.3 one sample", [[0.9]], 7.3),
    ("nb 10 one column", [[0.1], [0.2], [0.3], [0.4]], 10),
]


@pytest.mark.filterwarnings("ignore::spikefold.FractionalFactorWarning")
@pytest.mark.parametrize("name,x,nbns", DENSIFY_FORMULA_CASES,
                         ids=[c[0] for c in DENSIFY_FORMULA_CASES])
def test_densify_formulas_evaluated_as_written_give_the_bits(name, x, nbns):
    """densify's Notes, y and t, evaluated line by line in Python's own
    floats (each operation rounded on its own), with rows and samples from
    0: the bits the module returns, t counting the samples from 1 as it says."""
    M, N = len(x), len(x[0])
    nb = int(nbns)
    h, dt = nb // 2, 1 / nbns
    k, R = nb - h, nb * M
    formulas = densify_formulas()
    assert len(formulas) == 7
    want_t = [None] * R
    want_y = [[None] * R for _ in range(N)]
    for where, target, expression in formulas:
        if target.startswith("t"):
            evaluate(ranges(where), dict(k=k, h=h, nb=nb, M=M, R=R, dt=dt), target,
                     expression, want_t)
            continue
        if ("one column" in where and N != 1) or ("other widths" in where and N == 1):
            continue
        for j in range(N):
            column = [row[j] for row in x]
            names = dict(k=k, h=h, nb=nb, M=M, R=R, dt=dt, x=column)
            interior = "interior" in where
            evaluate(ranges(where), names,
                     "y[k + (m-1)*nb + q-1]" if interior else target, expression, want_y[j])
    y, t = spikefold.densify(np.array(x), nbns, positions=True)
    assert None not in want_t
    assert_bits(t, want_t)
    assert_bits(y, np.array(want_y).T)
