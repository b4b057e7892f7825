"""python3 check_new_module.py SOURCE OUT CMAKE CXX [OCTAVE]: a new module is its
sources, its manifest line, its rows of the identifier table, its help
file and its Python function. A copy of the tree SOURCE in OUT gets the
module twice (tests/new_module/: its source as modules/twice.cpp, its
identifiers' rows from twice.ids in host/identifiers.hpp's table, its help
as toolbox/twice.m, its function appended to python/spikefold/_api.py) and
the manifest line that lists it, and nothing else; then:

- check_module_lists.py fails on the copy, naming twice for each
  hand-written list (Contents.m, spikefold.m, the README's two tables, the
  stubs, the package's docstring), and passes once each has its row;
- the copy configures and builds its Python package and its Octave modules
  of both kinds with CMake and the compiler CXX (-j4), and twice is in each: spikefold.twice,
  spikefold.__all__ and the copy's own tests/python/test_modules.py; the
  Octave modules twice.oct and twice.mex (check_kind and both_kinds of the
  copy's tests find them), with the help text of its help file and the
  bits of x + x; the copy's tests (export and build-flag checks) name its
  modules; and the Octave package the copy packs lists it in its index,
  its help and tests beside its sources.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
NEW = HERE / "new_module"


def run(command, cwd=None, env=None, expect=0):
    done = subprocess.run([str(c) for c in command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if expect is not None and done.returncode != expect:
        sys.exit(f"{' '.join(map(str, command))} exited with {done.returncode}, not {expect}:\n"
                 f"{done.stdout}")
    return done.stdout


def replace(path, old, new):
    text = path.read_text(encoding="utf-8")
    if text.count(old) != 1:
        sys.exit(f"{path}: {old!r} is not there once")
    path.write_text(text.replace(old, new, 1), encoding="utf-8")


def copy_tree(source, tree):
    """The tracked files of the tree (git ls-files), else (no git, or not a
    checkout) all but the build folders and the fuzz corpus."""
    shutil.rmtree(tree, ignore_errors=True)
    listed = None
    if shutil.which("git"):
        listed = subprocess.run(["git", "-C", str(source), "ls-files"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
    if listed is not None and listed.returncode == 0 and listed.stdout.strip():
        files = [f for f in listed.stdout.splitlines() if not f.startswith("fuzz/corpus/")]
    else:
        files = [str(p.relative_to(source)) for p in source.rglob("*") if p.is_file()
                 and not re.match(r"(build|\.git|fuzz/corpus)", str(p.relative_to(source)))]
    for name in files:
        target = tree / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / name, target)


def add_module(tree):
    """The module's own five: its source, manifest line, identifiers' rows,
    help and function."""
    shutil.copy(NEW / "twice.cpp", tree / "modules" / "twice.cpp")
    table = tree / "host" / "identifiers.hpp"
    text = table.read_text(encoding="utf-8")
    anchor = "    ERROR(spikefold, binding,"
    assert text.count(anchor) == 1, "the identifier table has no spikefold rows"
    rows = (NEW / "twice.ids").read_text(encoding="utf-8")
    table.write_text(text.replace(anchor, rows + anchor), encoding="utf-8")
    shutil.copy(NEW / "twice.m", tree / "toolbox" / "twice.m")
    manifest = tree / "mex_build.txt"
    text = manifest.read_text(encoding="utf-8")
    text, n = re.subn(r"(?m)^(modules:.*?)[ \t]*$", r"\1 twice", text, count=1)
    assert n == 1, "the manifest has no modules line"
    manifest.write_text(text + "twice: modules/twice.cpp\n", encoding="utf-8")
    with open(tree / "python" / "spikefold" / "_api.py", "a", encoding="utf-8") as f:
        f.write((NEW / "twice.py").read_text(encoding="utf-8"))


def add_rows(tree):
    """The rows of the hand-written lists."""
    replace(tree / "toolbox" / "Contents.m", "\n%\n% Threads\n",
            "\n%   twice              - Add every element of an array to itself.\n%\n% Threads\n")
    replace(tree / "toolbox" / "spikefold.m", "\n%\n%   Threads\n",
            "\n%     twice              - Add every element of an array to itself.\n%\n"
            "%   Threads\n")
    readme = tree / "README.md"
    text = readme.read_text(encoding="utf-8")
    text = re.sub(r"(\| function \| what it does \|\n\|---\|---\|\n)",
                  r"\1| `twice(x)` | every element of `x` added to itself |\n", text, count=1)
    text = re.sub(r"(\| function \| Python class \|[^\n]*\n\|---\|---\|---\|\n)",
                  r"\1| `twice` | `SpikefoldTypeError` | `twice:nargin` |\n", text, count=1)
    readme.write_text(text, encoding="utf-8")
    replace(tree / "python" / "spikefold" / "__init__.pyi", "\ndef get_num_threads()",
            "\ndef twice(x: _Real) -> _Array: ...\ndef get_num_threads()")
    replace(tree / "python" / "spikefold" / "__init__.py", "\n    selftest(verbose=False)",
            "\n    twice(x)                             every element added to itself"
            "\n    selftest(verbose=False)")


def check_lists(tree):
    out = run([sys.executable, tree / "tests" / "check_module_lists.py", tree], expect=1)
    wanted = ["toolbox/Contents.m, under Functions, add: %   twice              - Add every",
              "toolbox/spikefold.m, under Functions does not list the module twice",
              "README.md: the table of functions has no row for twice",
              "README.md: the table of errors has no row for twice",
              "python/spikefold/__init__.pyi has no stub def twice",
              "the package's docstring does not list twice"]
    for text in wanted:
        if text not in out:
            sys.exit(f"check_module_lists.py did not say {text!r}:\n{out}")
    if "_api.py has no function twice" in out or "no help file" in out:
        sys.exit(f"check_module_lists.py missed the module's own files:\n{out}")
    add_rows(tree)
    out = run([sys.executable, tree / "tests" / "check_module_lists.py", tree])
    print(f"the lists: each names twice as missing until it has its row; then {out.strip()}")


def check_build(tree, build, cmake, cxx, octave):
    run([cmake, "-S", tree, "-B", build, f"-DCMAKE_CXX_COMPILER={cxx}", "-DSPIKEFOLD_WERROR=ON",
         "-DSPIKEFOLD_BENCHMARKS=OFF", "-DSPIKEFOLD_MATLAB=OFF",
         f"-DSPIKEFOLD_OCTAVE={'ON' if octave else 'OFF'}"])
    targets = ["spikefold_python_files"] + [f"spikefold_python_{m}" for m in
                                            ("densify", "pulsesum", "slidedot", "twice")]
    if octave:
        targets.append("spikefold_octave_modules")
    run([cmake, "--build", build, "-j4", "--target", *targets])

    env = dict(os.environ, PYTHONPATH=str(build / "python"), SPIKEFOLD_SOURCE=str(tree),
               PYTHONDONTWRITEBYTECODE="1")
    got = run([sys.executable, "-c", "import spikefold, numpy as np; "
               "y = spikefold.twice(np.array([1.5, -0.0, 2.0**1023])); "
               "print('twice' in spikefold.__all__, y.view(np.uint64).tolist())"], env=env)
    want = f"True {[0x4008000000000000, 0x8000000000000000, 0x7ff0000000000000]}"
    if got.strip() != want:
        sys.exit(f"spikefold.twice in the copy's package: {got.strip()}, not {want}")
    run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
         tree / "tests" / "python" / "test_modules.py"], env=env)
    print("Python: spikefold.twice, in __all__, x + x to the bit; the copy's test_modules.py "
          "passes")

    tests = (build / "tests" / "CTestTestfile.cmake").read_text(encoding="utf-8")
    if octave:
        for name in ("oct/twice.oct", "mex/twice.mex"):
            if name not in tests:
                sys.exit(f"the copy's tests do not name its module {name}")
        checks = tree / "tests" / "octave"
        script = (f"addpath('{build}/octave/oct', '{checks}'); check_kind('oct'); "
                  "check_bits(twice([1.5; -0; 3]), [3; -0; 6], 'twice.oct'); "
                  "check_help('twice', 'the copy'); "
                  "g = both_kinds('" + str(build / "octave") + "'); "
                  "check_bits(twice_mex([1.5 -0]), [3 -0], 'twice.mex'); "
                  "c = fileread(which('Contents')); "
                  "assert(~isempty(strfind(c, '%   twice '))); disp('twice in both kinds')")
        out = run([octave, "--quiet", "--norc", "--no-history", "--no-window-system", "--eval",
                   script])
        print(f"Octave: {out.strip().splitlines()[-1]}; check_kind and both_kinds find it")

    run([cmake, f"-DSOURCE={tree}", f"-DOUT={build / 'package'}", "-DNAME=spikefold", "-P",
         tree / "cmake" / "OctavePackage.cmake"])
    stage = build / "package" / "package-stage" / "spikefold"
    index = (stage / "INDEX").read_text(encoding="utf-8")
    if " twice\n" not in index:
        sys.exit(f"the Octave package's INDEX does not list twice:\n{index}")
    for name in ("src/twice.cc-tst", "src/help/twice/module_help.hpp", "src/modules/twice.cpp"):
        if not (stage / name).is_file():
            sys.exit(f"the Octave package holds no {name}")
    print("the Octave package: twice in its index, its help and tests beside its source")


def main(source, out, cmake, cxx, octave=None):
    source, out = pathlib.Path(source), pathlib.Path(out)
    tree, build = out / "tree", out / "build"
    shutil.rmtree(out, ignore_errors=True)
    copy_tree(source, tree)
    add_module(tree)
    check_lists(tree)
    check_build(tree, build, cmake, cxx, octave)
    print("a new module: its source, manifest line, help file and Python function, and the "
          "rows of the lists the check names")


if __name__ == "__main__":
    main(*sys.argv[1:])
