"""No output element is left unwritten: run against the test build of the
binding (python-poison/), which fills every output created without a zero
fill with a signalling-NaN marker before the kernel runs. No result of any
call may hold the marker. The marker's bits come from the build itself
(host/unset_marker.hpp), never restated here."""

import os
import warnings

import numpy as np
import pytest

import spikefold

pytestmark = pytest.mark.skipif(os.environ.get("SPIKEFOLD_POISONED") != "1",
                                reason="needs the binding's test build (SPIKEFOLD_POISONED=1)")


def modules():
    """The package's compiled modules, one per module of its list."""
    from spikefold import _api, _modules

    return tuple(_api._COMPILED[name] for name in _modules.MODULES)


def marker():
    return modules()[0].unset_marker_bits


def has_marker(a):
    return bool(np.any(np.ascontiguousarray(a).reshape(-1).view(np.uint64) == marker()))


def test_this_is_the_test_build():
    assert all(m.poisons_unset_outputs for m in modules())
    assert {m.unset_marker_bits for m in modules()} == {marker()}


def test_the_marker_is_what_the_build_writes():
    bits = marker()
    # A signalling NaN: exponent all ones, quiet bit clear, payload not zero.
    assert bits >> 52 == 0x7FF and not bits & (1 << 51) and bits & ((1 << 51) - 1)
    for module in modules():
        for rows, cols in ((1, 1), (3, 4), (1000, 3)):
            fresh = module.unset_output(rows, cols)
            assert fresh.shape == (rows, cols)
            assert np.all(fresh.reshape(-1, order="F").view(np.uint64) == bits), module.__name__
            assert has_marker(fresh)


def test_no_result_holds_the_marker():
    rng = np.random.default_rng(5)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", spikefold.SpikefoldWarning)
        for nbns in (1, 2, 3, 4, 7.5, 10, 49, 0.5, -1431655765, -2147483647):
            for rows, cols in ((1, 1), (2, 1), (7, 1), (1, 5), (3, 4), (30, 7)):
                y = spikefold.densify(rng.standard_normal((rows, cols)), nbns)
                assert not has_marker(y), (nbns, rows, cols)
        for t0, t1 in ((0, 0), (-5, 40), (10, 9), (3, 2**20)):
            for length, k in ((0, 1), (1, 1), (5, 3), (64, 2)):
                spikes = np.sort(rng.uniform(t0 - 10, t1 + 10, 30))
                y = spikefold.pulsesum(spikes, rng.standard_normal((length, k)), [t0, t1])
                assert not has_marker(y), (t0, t1, length, k)
        for n in (0, 1, 2, 5, 16, 17, 100):
            for m in (0, 1, 2, n, n + 1):
                y = spikefold.slidedot(rng.standard_normal(n), rng.standard_normal(m))
                assert not has_marker(y), (n, m)
            y = spikefold.slidedot(rng.standard_normal((2, n)), [1.0, 2.0])
            assert not has_marker(y)
