"""Calls while another thread keeps rewriting the inputs: the modules run
without the interpreter lock, so a caller's thread may write the arrays
during a call. What such a call gives is not checked, but no call may read
or write outside its arrays (the process would crash, or end with the
sanitizer's report); once the writer has stopped and the arrays hold their
first values again, a call gives the bits of one on arrays nobody touched."""

import threading
import warnings

import numpy as np
import pytest
import spikefold

CALLS = 30

# Times no processing is ready for, and values that stress the arithmetic.
WILD_TIMES = np.array([np.nan, np.inf, -np.inf, 1e300, -1e300, 9.3e18, 2.0**31, -2.0**31,
                       -2.0**31 + 0.5, -2.0**31 - 1, 0.0])
WILD_VALUES = np.array([np.nan, np.inf, -np.inf, 0.0, -0.0, 5e-324, 1e308, -1e308, 1.5])


def rewrite_times(a, first, rng):
    """The whole train shifted (small or past the window), its oldest
    times dropped and new ones appended (a recorder refilling), single
    times random or wild, or the first times back."""
    n = a.size
    what = rng.integers(10)
    if what < 3:
        a[:] = first + rng.choice([rng.uniform(-500, 500), 4e4, -4e4, 3e9])
    elif what < 5:
        m = int(rng.integers(1, max(2, n // 8)))
        a[:-m] = a[m:].copy()
        a[-m:] = a[-m - 1] + np.arange(1, m + 1)
    elif what < 7:
        a[rng.integers(0, n, 64)] = rng.uniform(-2000, 42000, 64)
    elif what < 9:
        a[rng.integers(0, n, 16)] = rng.choice(WILD_TIMES, 16)
    else:
        a[:] = first


def rewrite_values(a, first, rng):
    """A few elements wild, or all back."""
    flat = a.reshape(-1, order="A")
    if rng.integers(8) == 0:
        flat[:] = first.reshape(-1, order="A")
    else:
        flat[rng.integers(0, flat.size, 16)] = rng.choice(WILD_VALUES, 16)


def rewrite_from(choices):
    """Elements set to values from a bounded set (window bounds, factors:
    never so large that the output grows past memory), or all back."""
    def rewrite(a, first, rng):
        if rng.integers(4) == 0:
            a[:] = first
        else:
            a[rng.integers(0, a.size)] = rng.choice(choices)
    return rewrite


class Rewriter:
    """A thread rewriting the arrays until stopped; stopping puts every
    array's first values back."""

    def __init__(self, targets):
        self.targets = [(a, a.copy(order="K"), rewrite) for a, rewrite in targets]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        rng = np.random.default_rng(3)
        while not self.done.is_set():
            for a, first, rewrite in self.targets:
                rewrite(a, first, rng)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        for a, first, _ in self.targets:
            a[...] = first
        return False


def pulsesum_case(spikes, rows, L, K, weights, ascending=True):
    rng = np.random.default_rng(5)
    s = rng.uniform(-L // 2, rows - 1, spikes)
    s = np.sort(s) if ascending else rng.permutation(s)
    h = np.asfortranarray(rng.standard_normal((L, K)))
    twin = np.array([0.0, rows - 1.0])
    arrays = [(s, rewrite_times), (h, rewrite_values),
              (twin, rewrite_from([0.0, 10.0, rows - 1.0, -5.0, np.nan, 1e300]))]
    args = [s, h, twin]
    if weights:
        w = np.asfortranarray(rng.standard_normal((spikes, weights)))
        arrays.append((w, rewrite_values))
        args.append(w)
    return spikefold.pulsesum, args, arrays


def densify_case():
    rng = np.random.default_rng(6)
    x = np.asfortranarray(rng.standard_normal((2000, 3)))
    nbns = np.array([4.0])
    return spikefold.densify, [x, nbns], [
        (x, rewrite_values), (nbns, rewrite_from([1.0, 2.0, 3.0, 0.0, -1.0, 2.5, np.nan]))]


def slidedot_case(n, m):
    rng = np.random.default_rng(7)
    signal = rng.standard_normal(n)
    kernel = rng.standard_normal(m)
    return spikefold.slidedot, [signal, kernel], [
        (signal, rewrite_values), (kernel, rewrite_values)]


CASES = {
    "pulsesum tiles, L 100": lambda: pulsesum_case(20000, 40000, 100, 1, 0),
    "pulsesum tiles, several segments, L 1200": lambda: pulsesum_case(4000, 8000, 1200, 1, 0),
    "pulsesum grouped tiles, 10 columns": lambda: pulsesum_case(20000, 40000, 20, 10, 0),
    "pulsesum blocks, sparse": lambda: pulsesum_case(1000, 60000, 1500, 2, 0),
    "pulsesum unsorted": lambda: pulsesum_case(20000, 40000, 50, 2, 0, ascending=False),
    "pulsesum weighted, a weight per spike": lambda: pulsesum_case(20000, 40000, 100, 1, 1),
    "pulsesum weighted, a weight per column": lambda: pulsesum_case(20000, 40000, 20, 4, 4),
    "densify": densify_case,
    "slidedot, short kernel": lambda: slidedot_case(20000, 7),
    "slidedot, long kernel": lambda: slidedot_case(20000, 100),
}


def bits(y):
    return np.ascontiguousarray(y).view(np.uint64)


@pytest.mark.parametrize("name", list(CASES))
def test_calls_stay_inside_their_arrays_while_another_thread_rewrites_them(name):
    module, args, arrays = CASES[name]()
    untouched = [a.copy(order="K") for a in args]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", spikefold.SpikefoldWarning)
        with Rewriter(arrays):
            for _ in range(CALLS):
                try:
                    module(*args)
                except spikefold.SpikefoldError:
                    pass  # a rewritten window or factor the module refuses
        got = module(*args)
        want = module(*untouched)
    assert np.array_equal(bits(got), bits(want))


def test_an_array_made_smaller_during_the_call_is_read_only_as_far_as_it_holds():
    # The stop warning runs Python code before the module reads the weights:
    # a handler that resizes them in place (as another thread may while the
    # call runs) leaves the described 400 rows with 1 element. The module
    # then reads the element still there and zeros for the rest.
    spikes = np.concatenate([np.arange(1.0, 400.0), [100.0]])   # stops at 200
    h = np.ones((3, 1))
    weights = np.full(400, 2.0)
    want = spikefold.pulsesum(spikes[:1], h, [0, 199], weights[:1])

    def shrink(*args, **kwargs):
        weights.resize(1, refcheck=False)

    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = shrink
        got = spikefold.pulsesum(spikes, h, [0, 199], weights)
    assert weights.size == 1
    assert got.shape == want.shape
    assert got.view(np.uint64).tolist() == want.view(np.uint64).tolist()
