"""Installing: `pip install .` into a fresh virtual environment (with the
system's packages, NumPy among them) works without a package index, and
`python3 -m build --wheel --no-isolation` makes a wheel; both give the
package that prints the first example, and each compiled module exports
only its entry (tests/check_exports.cmake, with SPIKEFOLD_CMAKE and
SPIKEFOLD_NM). `pip install -e .` installs the package editable, its Python
files read from the source tree; a missing compiler is named, with how to
get one."""

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import manifest_modules

SOURCE = pathlib.Path(os.environ.get("SPIKEFOLD_SOURCE", pathlib.Path(__file__).parents[2]))
WORK = pathlib.Path(os.environ.get("SPIKEFOLD_PACKAGE_WORK", "/tmp/spikefold-package-test"))
FIRST_CALL = "import spikefold; print(spikefold.densify([4, 8], 4))"
FIRST_RESULT = "[3. 4. 5. 6. 7. 8. 6. 4.]"
SELFTEST = ("import spikefold, spikefold._selftest as s; print(spikefold.selftest()); "
            "print(s.cases_file())")
# The compiled modules every route must make: _NAME for each module NAME of
# the manifest.
COMPILED = {f"_{m}" for m in manifest_modules()}


def run(*command, cwd=None):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_FIND_LINKS")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # no __pycache__ in the source tree
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=600)
    assert done.returncode == 0, done.stdout
    return done.stdout


@pytest.fixture(scope="module")
def work():
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    return WORK


def check_exports(files):
    """Each of the compiled modules files exports PyInit__<name> and, of its
    own, only the C++ standard library's instantiations."""
    cmake, nm = os.environ.get("SPIKEFOLD_CMAKE"), os.environ.get("SPIKEFOLD_NM")
    if not cmake or not nm:
        pytest.skip("CMake and nm are not given (SPIKEFOLD_CMAKE, SPIKEFOLD_NM)")
    names = {f.name.split(".")[0] for f in files}
    assert names == COMPILED, files
    modules = ";".join(f"{f}|PyInit_{f.name.split('.')[0]}|std" for f in files)
    run(cmake, f"-DNM={nm}", f"-DMODULES={modules}", "-P",
        str(SOURCE / "tests" / "check_exports.cmake"))


@pytest.fixture(scope="module")
def venv(work):
    """A fresh environment with the package installed by pip."""
    venv = work / "venv"
    run(sys.executable, "-m", "venv", "--system-site-packages", str(venv))
    run(str(venv / "bin" / "python3"), "-m", "pip", "install", "--no-index", str(SOURCE))
    return venv


def test_pip_installs_offline_into_a_fresh_environment(work, venv):
    python = str(venv / "bin" / "python3")
    out = run(python, "-c", FIRST_CALL, cwd=work)
    assert out.strip() == FIRST_RESULT
    where = run(python, "-c", "import spikefold; print(spikefold.__file__)", cwd=work)
    assert str(venv) in where
    check_exports(sorted(pathlib.Path(where.strip()).parent.glob("_*.so")))
    # The self-test on the file of cases installed with the package.
    out = run(python, "-c", SELFTEST, cwd=work).split()
    assert out[0] == "True" and str(venv) in out[1]


def test_build_makes_a_wheel(work):
    pytest.importorskip("build")
    out_dir = work / "wheel"
    run(sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(out_dir),
        str(SOURCE))
    wheels = list(out_dir.glob("spikefold-*.whl"))
    assert len(wheels) == 1
    names = zipfile.ZipFile(wheels[0]).namelist()
    for module in COMPILED:
        assert any(n.startswith(f"spikefold/{module}.") and n.endswith(".so") for n in names)
    for name in ("spikefold/__init__.py", "spikefold/__init__.pyi", "spikefold/py.typed",
                 "spikefold/_version.py", "spikefold/_modules.py",
                 "spikefold/spikefold_cases.txt", "spikefold/identifiers.hpp"):
        assert name in names
    listed = {}
    exec(zipfile.ZipFile(wheels[0]).read("spikefold/_modules.py"), listed)
    assert {f"_{m}" for m in listed["MODULES"]} == COMPILED
    unpacked = work / "wheel-unpacked"
    zipfile.ZipFile(wheels[0]).extractall(unpacked)
    check_exports(sorted((unpacked / "spikefold").glob("_*.so")))


def test_pip_installs_editable_from_the_source_tree(work):
    venv = work / "venv-editable"
    run(sys.executable, "-m", "venv", "--system-site-packages", str(venv))
    python = str(venv / "bin" / "python3")
    run(python, "-m", "pip", "install", "--no-index", "-e", str(SOURCE))
    out = run(python, "-c", FIRST_CALL, cwd=work)
    assert out.strip() == FIRST_RESULT
    where = run(python, "-c", "import spikefold, spikefold._api, spikefold._densify as d; "
                "print(spikefold._api.__file__); print(d.__file__); print(spikefold.__version__)",
                cwd=work).split()
    assert pathlib.Path(where[0]) == SOURCE / "python" / "spikefold" / "_api.py"
    out = run(python, "-c", SELFTEST, cwd=work).split()
    assert out[0] == "True" and pathlib.Path(out[1]).parent.is_dir()
    assert str(venv) in where[1]
    assert where[2] == run(python, "-c", "import spikefold._version as v; print(v.__version__)",
                           cwd=work).strip()


def test_a_missing_compiler_is_named(monkeypatch, tmp_path):
    sys.path.insert(0, str(SOURCE / "python"))
    monkeypatch.setattr(sys, "dont_write_bytecode", True)  # nothing written into the source tree
    try:
        import spikefold_backend
    finally:
        sys.path.pop(0)
    monkeypatch.setenv("CXX", "no-such-compiler-c++")
    monkeypatch.setenv("PYBIND11_INCLUDE", "/usr/include")
    with pytest.raises(RuntimeError) as caught:
        spikefold_backend.build_wheel(str(tmp_path))
    text = str(caught.value)
    assert "'no-such-compiler-c++' is not found" in text and "named by CXX" in text
    assert "apt-get install g++" in text
