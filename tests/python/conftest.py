"""Helpers shared by the Python tests: exact comparison, and the exchange of
arrays with Octave (octave_exchange.m) for the shared case tables and for
the identity of results across the hosts."""

import importlib.util
import os
import pathlib
import struct
import subprocess
import sys
import tempfile

import numpy as np
import pytest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = pathlib.Path(os.environ.get("SPIKEFOLD_SOURCE", HERE.parent.parent))


def manifest_modules():
    """The modules of the source tree's mex_build.txt, in its order, as the
    build backend's reader reads them (loaded from its file, off sys.path,
    and writing no bytecode into the source tree)."""
    found = importlib.util.spec_from_file_location(
        "spikefold_backend_of_the_tests", SOURCE / "python" / "spikefold_backend.py")
    backend = importlib.util.module_from_spec(found)
    writes = sys.dont_write_bytecode
    sys.dont_write_bytecode = True
    try:
        found.loader.exec_module(backend)
    finally:
        sys.dont_write_bytecode = writes
    return backend._manifest(SOURCE / "mex_build.txt")["modules"]


def bits(a):
    """The bits of every element, and the shape: equal only when identical."""
    a = np.asarray(a, dtype=np.float64)
    return a.shape, np.ascontiguousarray(a, dtype=np.float64).reshape(-1).view(np.uint64).tolist()


def assert_bits(got, want):
    """got is float64 and holds exactly the values of want, -0 and NaN where
    want has them (NaN by class: its sign and payload are open)."""
    assert isinstance(got, np.ndarray) and got.dtype == np.float64
    want = np.asarray(want, dtype=np.float64)
    assert got.shape == want.shape
    g, w = got.reshape(-1, order="F"), want.reshape(-1, order="F")
    nan = np.isnan(w)
    assert np.array_equal(np.isnan(g), nan), (got, want)
    assert g[~nan].view(np.uint64).tolist() == w[~nan].view(np.uint64).tolist(), (got, want)


def write_items(path, items):
    """Lists of arrays in the format octave_exchange.m reads."""
    with open(path, "wb") as f:
        f.write(struct.pack("<d", len(items)))
        for item in items:
            f.write(struct.pack("<d", len(item)))
            for a in item:
                a = np.atleast_2d(np.asarray(a))
                if a.ndim > 2:
                    a = a.reshape(a.shape[0], -1, order="F")
                complex_ = np.iscomplexobj(a)
                f.write(struct.pack("<3d", complex_, a.shape[0], a.shape[1]))
                f.write(np.asarray(a.real, "<f8").tobytes(order="F"))
                if complex_:
                    f.write(np.asarray(a.imag, "<f8").tobytes(order="F"))


def read_items(path):
    """Lists of 2-D arrays (Fortran-ordered) as octave_exchange.m writes them."""
    data = np.fromfile(path, dtype="<f8")
    at = 0

    def take(n):
        nonlocal at
        at += n
        return data[at - n:at]

    items = []
    for _ in range(int(take(1)[0])):
        item = []
        for _ in range(int(take(1)[0])):
            complex_, rows, cols = (int(v) for v in take(3))
            a = take(rows * cols).reshape((rows, cols), order="F")
            if complex_:
                a = a + 1j * take(rows * cols).reshape((rows, cols), order="F")
            item.append(np.asfortranarray(a))
        items.append(item)
    return items


class Octave:
    """Octave's command-line interpreter with the native modules on its path."""

    def __init__(self, cli, oct_dir):
        self.cli, self.oct_dir = cli, oct_dir

    def exchange(self, *args):
        quoted = ", ".join("'" + str(a).replace("'", "''") + "'" for a in args)
        command = f"addpath('{self.oct_dir}', '{HERE}'); octave_exchange({quoted})"
        done = subprocess.run(
            [self.cli, "--quiet", "--norc", "--no-history", "--no-window-system", "--eval", command],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
        assert done.returncode == 0, done.stdout

    def cases(self, module):
        """The case table of tests/octave/test_MODULE.m."""
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cases.bin")
            self.exchange("cases", SOURCE / "tests" / "octave" / f"test_{module}.m", out)
            return read_items(out)

    def run(self, module, calls, results=1):
        """MODULE's results in Octave's native build, one per call: its first
        result, or with results=2 a list of its two."""
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "in.bin"), os.path.join(tmp, "out.bin")
            write_items(src, calls)
            self.exchange("run" if results == 1 else "run2", module, src, out)
            items = read_items(out)
            return [item[0] for item in items] if results == 1 else items


@pytest.fixture(scope="session")
def octave():
    cli, oct_dir = os.environ.get("SPIKEFOLD_OCTAVE_CLI"), os.environ.get("SPIKEFOLD_OCT_DIR")
    if not cli or not oct_dir:
        pytest.skip("Octave's native build is not given (SPIKEFOLD_OCTAVE_CLI, SPIKEFOLD_OCT_DIR)")
    return Octave(cli, oct_dir)
