"""spikefold.selftest and its file of cases: every case gives its bits here,
the file is the one data/make_cases.py makes today (a change of bits fails
here until the file is made again on purpose), and the self-test catches a
changed bit, a changed sign of zero and a NaN where a number belongs, lets a
NaN of another sign or payload pass, and refuses a file that breaks its
grammar."""

import doctest
import os
import pathlib
import runpy
import subprocess
import sys

import pytest

import spikefold
from conftest import SOURCE
from spikefold import _selftest

COMMITTED = SOURCE / "data" / "spikefold_cases.txt"


def test_every_case_gives_its_bits(capsys):
    assert spikefold.selftest() is True
    assert spikefold.selftest(verbose=True) is True
    report = capsys.readouterr().out
    count = len(_selftest.read_cases())
    assert f"{count} cases, {count} passed, 0 failed" in report


def test_the_package_ships_the_committed_file():
    shipped = pathlib.Path(_selftest.cases_file())
    assert shipped.read_bytes() == COMMITTED.read_bytes()


def test_the_generator_makes_the_committed_file():
    make_cases = runpy.run_path(str(SOURCE / "data" / "make_cases.py"))
    made = make_cases["render"]()
    assert made == COMMITTED.read_text(encoding="ascii"), (
        "data/spikefold_cases.txt is not what data/make_cases.py makes from the modules: a "
        "case's bits changed; if that is meant, regenerate the file and say so in NEWS")


def test_the_file_holds_every_function_class_and_shape():
    cases = _selftest.read_cases()
    assert 100 <= len(cases)
    assert COMMITTED.stat().st_size < 1 << 20
    text = COMMITTED.read_text(encoding="ascii")
    for what in [" densify 2", " pulsesum 1", " slidedot 1", "arg text forward", "arg text valid",
                 "arg text same", "arg text full", "arg double 0 0", "7ff8000000000000",
                 "8000000000000000", "7ff0000000000000", "fff0000000000000"]:
        assert what in text, what
    classes = {a.dtype.name for _, _, args, _ in cases for a in args if not isinstance(a, str)}
    assert classes == {"float64", "float32", "int8", "uint8", "int16", "uint16", "int32",
                       "uint32", "int64", "uint64"}
    weighted = [c for c in cases if c[1] == "pulsesum" and len(c[2]) == 4]
    dims = {int(c[2][3][0, 0]) for c in cases if c[1] == "slidedot" and len(c[2]) == 4}
    assert weighted and dims == {1, 2}


def changed_output(text, name, old, new):
    """text with the first word old among the outputs of case name set to new."""
    at = text.index(f"case {name} ")
    start = text.index("\nout ", at) + 1
    pos = text.index(old, start)
    assert pos < text.index("\nend\n", at)
    return text[:pos] + new + text[pos + 16:]


CHANGES = [
    ("one bit of a sum", "slidedot_readme", "4074100000000000", "4074100000000001", False),
    ("the sign of a zero", "pulsesum_negative_zero_terms", "0000000000000000",
     "8000000000000000", False),
    ("a number for a NaN", "densify_specials_lone_column", "7ff8000000000000",
     "3ff0000000000000", False),
    ("a NaN of another sign", "densify_specials_lone_column", "7ff8000000000000",
     "fff8000000000000", True),
    ("a NaN of another payload", "slidedot_specials", "7ff8000000000000", "7ff8000000000123",
     True),
]


@pytest.mark.parametrize("what,name,old,new,passes", CHANGES, ids=[c[0] for c in CHANGES])
def test_a_change_is_caught_by_the_nan_rule(tmp_path, what, name, old, new, passes):
    file = tmp_path / "cases.txt"
    file.write_text(changed_output(COMMITTED.read_text(encoding="ascii"), name, old, new),
                    encoding="ascii")
    if passes:
        assert spikefold.selftest(file) is True
        return
    with pytest.raises(spikefold.SpikefoldError) as caught:
        spikefold.selftest(file)
    assert isinstance(caught.value, AssertionError)
    assert caught.value.identifier == "spikefold:selftestFailed"
    assert f"first {name} (" in str(caught.value)


BROKEN = [
    ("no count of cases", lambda t: t[:t.rindex("cases ")]),
    ("a word cut short", lambda t: t.replace("\nout 1 5\n4074100000000000 ",
                                             "\nout 1 5\n407410000000000 ")),
    ("an unknown item", lambda t: t.replace("\nformat 1\n", "\nformat 1\nvalue 3\n")),
    ("another format", lambda t: t.replace("\nformat 1\n", "\nformat 2\n")),
    ("upper-case digits", lambda t: t.replace("4074100000000000", "4074100000000ABC")),
]


@pytest.mark.parametrize("what,change", BROKEN, ids=[b[0] for b in BROKEN])
def test_a_broken_file_is_refused(tmp_path, what, change):
    text = COMMITTED.read_text(encoding="ascii")
    broken = change(text)
    assert broken != text
    file = tmp_path / "cases.txt"
    file.write_text(broken, encoding="ascii")
    with pytest.raises(spikefold.SpikefoldError) as caught:
        spikefold.selftest(file)
    assert caught.value.identifier == "spikefold:selftestFile"


def test_a_missing_file_is_named(tmp_path):
    with pytest.raises(spikefold.SpikefoldError) as caught:
        spikefold.selftest(tmp_path / "none.txt")
    assert caught.value.identifier == "spikefold:selftestFile"
    assert "none.txt" in str(caught.value)


def test_the_docstring_example_holds():
    failed, attempted = doctest.testmod(_selftest, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert attempted >= 2 and failed == 0
    for section in ("Parameters", "Returns", "Raises", "Examples"):
        assert section in spikefold.selftest.__doc__


# The self-test with the automatic choice held to each row of the path table
# (SPIKEFOLD_WIDEST_PATH, read once per process: a child interpreter each).
@pytest.mark.parametrize("path", ["scalar", "portable", "avx2", "avx512"])
def test_the_selftest_passes_on_every_path(path):
    env = dict(os.environ, SPIKEFOLD_WIDEST_PATH=path)
    done = subprocess.run([sys.executable, "-c", "import spikefold; print(spikefold.selftest())"],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=600)
    assert done.returncode == 0 and done.stdout.strip() == "True", done.stderr
