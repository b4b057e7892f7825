"""The build backend of the Python package spikefold (PEP 517).

It compiles an extension module _NAME for each module NAME that
mex_build.txt lists, from the sources and with the flags it gives (the
kernels, the module entries, the shared host code and the Python binding),
with the compiler in CXX (else c++), and packs them with the package's
Python files and _modules.py, the list of those modules that the package
imports, into a wheel. Only Python's standard library is used, so that pip can build
it in an isolated environment without a package index. pybind11's headers
come from the pybind11 package where it can be imported, else from the
interpreter's and the system's include folders (Debian's pybind11-dev puts
them in the system's); PYBIND11_INCLUDE names another folder.

Objects are built in a temporary folder, never in the source tree; the
jobs run in parallel, CMAKE_BUILD_PARALLEL_LEVEL of them if set.

An editable install (pip install -e, PEP 660) gets a wheel whose package
folder holds the compiled modules, _version.py, _modules.py and the stubs, and an
__init__.py that puts the source tree's python/spikefold first on the
package's path and runs its __init__.py: the Python files are read from the
source tree, so changes to them take effect at the next import; changes to
the C++ sources need the install run again.
"""

import base64
import concurrent.futures
import hashlib
import io
import os
import re
import shlex
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

NAME = "spikefold"
# The calls and bits spikefold.selftest() checks, data/CASES in the source tree.
CASES = "spikefold_cases.txt"
# The table of identifiers, host/IDENTIFIERS in the source tree, which the
# package reads each error's and warning's class from.
IDENTIFIERS = "identifiers.hpp"
SUMMARY = "Fast, exact numerical modules for spike trains and sampled signals"
REQUIRES_PYTHON = ">=3.9"
REQUIRES = ["numpy>=1.21"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# The manifest's grammar, as its first lines state it.
_BLANK_OR_COMMENT = re.compile(r"[ \t]*(#.*)?")
_ENTRY = re.compile(r"([a-z][a-z0-9_]*):((?:[ \t]+[-A-Za-z0-9_.,/:=+]+)*)[ \t]*")


def _manifest(path=None):
    """mex_build.txt (or the manifest at path) as a dict of lists, its keys
    in the file's order; a line outside the grammar is refused."""
    path = path or os.path.join(ROOT, "mex_build.txt")
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    fields = {}
    for number, line in enumerate(lines, 1):
        line = line[:-1] if line.endswith("\r") else line
        if _BLANK_OR_COMMENT.fullmatch(line):
            continue
        entry = _ENTRY.fullmatch(line)
        if entry is None:
            raise RuntimeError(f"{path}, line {number}, is outside the grammar its first lines "
                               f"state: {line}")
        key = entry.group(1)
        if key in fields:
            raise RuntimeError(f"{path}, line {number}, gives the key {key} a second time")
        fields[key] = entry.group(2).split()
    return fields


def _version():
    return _manifest()["version"][0]


def modules_source(modules):
    """The text of the package's _modules.py: the manifest's modules, each
    the extension _NAME beside it. CMake's build (python/CMakeLists.txt)
    writes the same text."""
    names = ", ".join(f'"{m}"' for m in modules)
    return ('"""The modules mex_build.txt lists, written by the build: each NAME is the\n'
            'compiled module _NAME beside this file."""\n\n'
            f"MODULES = ({names}{',' if len(modules) == 1 else ''})\n")


def _pybind11_include():
    if os.environ.get("PYBIND11_INCLUDE"):
        return os.environ["PYBIND11_INCLUDE"]
    try:
        import pybind11  # noqa: PLC0415, the isolated build may lack it

        return pybind11.get_include()
    except ImportError:
        pass
    candidates = [sysconfig.get_paths()["include"], "/usr/include", "/usr/local/include"]
    for folder in candidates:
        if os.path.exists(os.path.join(folder, "pybind11", "pybind11.h")):
            return folder
    raise RuntimeError(
        "pybind11's headers are not found: install pybind11 (Debian: pybind11-dev) "
        "or set PYBIND11_INCLUDE"
    )


def _jobs():
    try:
        return max(1, int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "")))
    except ValueError:
        return os.cpu_count() or 1


def _run(command):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
    except FileNotFoundError:
        raise RuntimeError(
            f"the C++ compiler {command[0]!r} is not found: spikefold's modules need a C++17 "
            f"compiler, {'named by CXX' if os.environ.get('CXX') else 'c++ unless CXX names another'}"
            f". Install one (Debian: apt-get install g++) or set CXX to one (CXX=clang++)"
        ) from None
    if done.returncode != 0:
        raise RuntimeError(f"{shlex.join(command)}\n{done.stdout}")


def _platform_link_flags():
    """What linking a CPython extension needs beyond -shared here."""
    if sys.platform == "darwin":
        # The interpreter's own symbols are bound when the module loads.
        return ["-undefined", "dynamic_lookup"]
    if sys.platform == "win32":
        # MinGW-w64 g++: the interpreter's import library, and the
        # compiler's runtime libraries inside the module, so that it needs
        # no DLL of the compiler's beside it.
        version = f"{sys.version_info[0]}{sys.version_info[1]}"
        return [f"-L{os.path.join(sys.base_prefix, 'libs')}", f"-lpython{version}",
                "-static-libgcc", "-static-libstdc++"]
    return []


def _compile_modules(out_dir):
    """Builds every module into out_dir; returns the file names made."""
    manifest = _manifest()
    cxx = shlex.split(os.environ.get("CXX", "c++"))
    # A module exports only PyInit_<name>: the manifest's hideflags, after
    # whatever CXXFLAGS say.
    flags = (manifest["cxxflags"] + shlex.split(os.environ.get("CXXFLAGS", ""))
             + manifest["hideflags"])
    if "-Ofast" in flags + shlex.split(os.environ.get("LDFLAGS", "")):
        raise RuntimeError(
            "-Ofast links the compiler's fast-math start file, which puts the whole "
            "interpreter in flush-to-zero when a module loads, whatever flag follows: "
            "build with -O3 instead")
    includes = [f"-I{os.path.join(ROOT, d)}" for d in manifest.get("includes", ["."])]
    for folder in (sysconfig.get_paths()["include"], _pybind11_include()):
        # The compiler's own folders stay where they are in its search order.
        if os.path.realpath(folder) not in ("/usr/include", "/usr/local/include"):
            includes += ["-isystem", folder]
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    base = cxx + flags + ["-fPIC"] + includes
    with tempfile.TemporaryDirectory(prefix="spikefold-build-") as objects:
        # Sources shared by the modules are compiled once; the binding once
        # per module, for the module's name.
        jobs = {}
        links = {}
        for module in manifest["modules"]:
            objs = []
            for source in manifest[module] + manifest["common"]:
                obj = os.path.join(objects, source.replace("/", "_") + ".o")
                jobs[obj] = base + ["-c", os.path.join(ROOT, source), "-o", obj]
                objs.append(obj)
            for source in manifest["python"]:
                obj = os.path.join(objects, f"{module}_" + source.replace("/", "_") + ".o")
                jobs[obj] = base + [f"-DSPIKEFOLD_MODULE={module}", "-c",
                                    os.path.join(ROOT, source), "-o", obj]
                objs.append(obj)
            links[module] = objs
        with concurrent.futures.ThreadPoolExecutor(_jobs()) as pool:
            for future in [pool.submit(_run, command) for command in jobs.values()]:
                future.result()
        made = []
        # The manifest's link flags last: no fast-math start file, whatever
        # CXXFLAGS or LDFLAGS say.
        ldflags = shlex.split(os.environ.get("LDFLAGS", "")) + manifest.get("linkflags", [])
        for module, objs in links.items():
            name = f"_{module}{suffix}"
            _run(cxx + flags + ["-shared", "-o", os.path.join(out_dir, name)] + objs
                 + _platform_link_flags() + ldflags)
            made.append(name)
        return made


def _tag():
    impl = f"cp{sys.version_info[0]}{sys.version_info[1]}"
    abi = impl + getattr(sys, "abiflags", "")
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{impl}-{abi}-{platform}"


def _metadata():
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {_version()}",
        f"Summary: {SUMMARY}",
        "License-File: LICENSE",
        f"Requires-Python: {REQUIRES_PYTHON}",
    ]
    lines += [f"Requires-Dist: {r}" for r in REQUIRES]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        return "\n".join(lines) + "\n\n" + f.read()


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


# ---- PEP 517 hooks ----


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    return _dist_info()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _build(wheel_directory, editable=False)


def _editable_init(package):
    """The __init__.py of an editable install: the source tree's package."""
    return (
        '"""spikefold, installed editable: the Python files are read from the source tree."""\n'
        "import os as _os\n\n"
        f"_SOURCE = {package!r}\n"
        "__path__.insert(0, _SOURCE)\n"
        "__file__ = _os.path.join(_SOURCE, '__init__.py')\n"
        "with open(__file__, encoding='utf-8') as _f:\n"
        "    exec(compile(_f.read(), __file__, 'exec'))\n"
    ).encode()


def _build(wheel_directory, editable):
    tag = _tag()
    files = {}
    package = os.path.join(ROOT, "python", NAME)
    for name in sorted(os.listdir(package)):
        if editable and name.endswith(".py"):
            continue
        if name.endswith((".py", ".pyi")) or name == "py.typed":
            with open(os.path.join(package, name), "rb") as f:
                files[f"{NAME}/{name}"] = f.read()
    # The file of cases spikefold.selftest() reads beside the package's code.
    with open(os.path.join(ROOT, "data", CASES), "rb") as f:
        files[f"{NAME}/{CASES}"] = f.read()
    with open(os.path.join(ROOT, "host", IDENTIFIERS), "rb") as f:
        files[f"{NAME}/{IDENTIFIERS}"] = f.read()
    if editable:
        files[f"{NAME}/__init__.py"] = _editable_init(package)
    files[f"{NAME}/_version.py"] = f'__version__ = "{_version()}"\n'.encode()
    files[f"{NAME}/_modules.py"] = modules_source(_manifest()["modules"]).encode()
    with tempfile.TemporaryDirectory(prefix="spikefold-modules-") as built:
        for name in _compile_modules(built):
            with open(os.path.join(built, name), "rb") as f:
                files[f"{NAME}/{name}"] = f.read()
    info = _dist_info()
    files[f"{info}/METADATA"] = _metadata().encode()
    files[f"{info}/WHEEL"] = (
        f"Wheel-Version: 1.0\nGenerator: {NAME}_backend\nRoot-Is-Purelib: false\nTag: {tag}\n"
    ).encode()
    with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
        files[f"{info}/LICENSE"] = f.read()
    record = [_record_line(path, data) for path, data in files.items()]
    record.append(f"{info}/RECORD,,")
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    wheel = f"{NAME}-{_version()}-{tag}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files.items():
            z.writestr(path, data)
    return wheel


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_editable(metadata_directory, config_settings=None):
    return prepare_metadata_for_build_wheel(metadata_directory, config_settings)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _build(wheel_directory, editable=True)


# What a source distribution holds: the build's inputs.
_SDIST = ["pyproject.toml", "mex_build.txt", "README.md", "LICENSE", "NEWS", "CITATION",
          "host", "kernels", "modules", "python", f"data/{CASES}"]


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as tar:
        for entry in _SDIST:
            tar.add(os.path.join(ROOT, entry), arcname=f"{base}/{entry}",
                    filter=lambda t: None if "__pycache__" in t.name else t)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return name
