"""Times the Python modules against NumPy's and SciPy's nearest functions on
the sizes of the Octave benchmark (bench/octave_bench.m), against the
machine's floor (np.zeros, and a fill of a new np.empty, of the same
output), on 1, 2 and 4 threads over separate channels, the overhead of a
tiny call against np.add of two 4-element arrays, and tiny calls against
NumPy's nearest function on the same few elements. Best and median of
interleaved runs, in ms (µs for the tiny calls).

    PYTHONPATH=build/python python3 bench/python_bench.py [KERNEL_RESULTS]

KERNEL_RESULTS, when given, is the JSON file of the kernel benchmark that
ran just before in the same run (tools/bench.sh passes it): it gives the
multiply-then-add ceiling, which pulsesum is set against for the same
number of terms; without it those rows are left out. pulsesum also runs on
a simulator's input (about one spike a sample, long waveforms) against the
ceiling and what a user would otherwise write: np.add.at, and the spike
counts of each sample convolved with the waveform.

Then each large call on one thread (SPIKEFOLD_NUM_THREADS=1) and on all the
threads a call takes (the setting as the process had it: unset, every CPU
it may use), in turn in one run, against the limits on as many threads: the
ceiling the kernel benchmark ran on all of them at once (their rates
summed) and a fill of a new np.empty by all of them, each its share; best,
median and worst. Last, a simulator's recording: an exponential synapse
(tau = 5 ms, 8000 samples at dt = 0.025 ms, 40 tau) laid at a Poisson train
of 1000 spikes/s in all over 100 s (4e6 samples), against the impulse train
as a dense array convolved by scipy.signal.fftconvolve and
scipy.signal.oaconvolve and cut to the window.

The peers sum in their own order, so their bits may differ: the last column
says whether they agree bit for bit (NaN-free data), and by how much they
differ when they do not.
"""

import json
import os
import statistics
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import spikefold

try:
    import scipy.signal as signal
except ImportError:  # the upfirdn line is left out
    signal = None

RUNS = 7


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def timings(functions, runs=RUNS):
    """Interleaved runs: best and median of each function, in ms."""
    times = [[] for _ in functions]
    for _ in range(runs):
        for i, f in enumerate(functions):
            start = time.perf_counter()
            f()
            times[i].append((time.perf_counter() - start) * 1e3)
    return [(min(t), statistics.median(t)) for t in times]


def same(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def agreement(a, b):
    """Whether a and b agree bit for bit; if not, in how many elements and by
    how much at most."""
    a, b = np.asarray(a, dtype=np.float64).ravel(), np.asarray(b, dtype=np.float64).ravel()
    if a.shape != b.shape:
        return "shapes differ"
    if same(a, b):
        return "identical"
    return f"differ in {np.count_nonzero(a != b)} of {a.size}, by at most {np.max(np.abs(a - b)):.3g}"


def benchmarked_paths(results):
    """The rows of the path table, narrowest first, as the kernel benchmark
    gives them in its results' context (spikefold_paths); none, with a
    warning, where it gives none."""
    paths = results.get("context", {}).get("spikefold_paths", "").split()
    if not paths:
        print("warning: the kernel benchmark results name no paths (spikefold_paths)",
              file=sys.stderr)
    return paths


def read_ceiling(path):
    """The multiply-then-add ceiling of the widest vector path (the one the
    modules take) from the kernel benchmark's JSON results: (path, best,
    median) in terms per second over its repetitions, or None when the file
    or the ceiling is missing."""
    if path is None:
        return None
    if not os.path.exists(path):
        print(f"warning: no kernel benchmark results in {path}", file=sys.stderr)
        return None
    with open(path) as f:
        results = json.load(f)
    runs = results["benchmarks"]
    found = None
    for name in benchmarked_paths(results):  # narrowest first
        rates = [b["terms/s"] for b in runs
                 if b["name"] == "ceiling/" + name and b["run_type"] == "iteration"]
        if rates:
            found = (name, max(rates), statistics.median(rates))
    return found


def read_limits(path):
    """The limits on the threads a module's large call takes, from the same
    results: the thread count (the run's spikefold_threads) and the widest
    path's ceiling run on that many threads at once, (threads, best, median)
    in terms per second; the count from the setting or the CPUs this process
    may use, and no rates, when the file or the figures are missing."""
    threads, best, median = 0, None, None
    if path is not None and os.path.exists(path):
        with open(path) as f:
            results = json.load(f)
        threads = int(results.get("context", {}).get("spikefold_threads", 0))
        for name in benchmarked_paths(results):  # narrowest first
            rates = [b["terms/s"] for b in results["benchmarks"]
                     if b["name"].startswith("ceiling-threads/" + name + "/")
                     and b["run_type"] == "iteration"]
            if rates:
                best, median = max(rates), statistics.median(rates)
    if threads < 1:
        given = os.environ.get("SPIKEFOLD_NUM_THREADS", "").strip()
        threads = int(given) if given.isdigit() and int(given) >= 1 else \
            len(os.sched_getaffinity(0))
    return threads, best, median


def spread(functions, runs=RUNS):
    """Interleaved runs: best, median and worst of each function, in ms."""
    times = [[] for _ in functions]
    for _ in range(runs):
        for i, f in enumerate(functions):
            start = time.perf_counter()
            f()
            times[i].append((time.perf_counter() - start) * 1e3)
    return [(min(t), statistics.median(t), max(t)) for t in times]


GIVEN_THREADS = os.environ.get("SPIKEFOLD_NUM_THREADS")


def with_threads(count, f):
    """f on one thread (count 1: SPIKEFOLD_NUM_THREADS=1 for the call) or on
    all (count 0: the setting as the process had it, unset or its value)."""
    def run():
        if count == 1:
            os.environ["SPIKEFOLD_NUM_THREADS"] = "1"
        elif GIVEN_THREADS is None:
            os.environ.pop("SPIKEFOLD_NUM_THREADS", None)
        else:
            os.environ["SPIKEFOLD_NUM_THREADS"] = GIVEN_THREADS
        return f()
    return run


class SharedFill:
    """The floor of a threaded call's output: a new np.empty of its shape
    (column-major, as the modules make theirs) filled by `threads` threads,
    each its share: the calling thread and threads - 1 started once (fill
    lets go of the interpreter's lock)."""

    def __init__(self, threads):
        self.threads = threads
        self.pool = ThreadPoolExecutor(threads - 1) if threads > 1 else None

    def __call__(self, shape):
        out = np.empty(shape, order="F")
        flat = out.reshape(-1, order="F")
        size = -(-flat.size // self.threads)
        shares = [flat[i * size:(i + 1) * size] for i in range(self.threads)]
        started = [self.pool.submit(p.fill, 1.0) for p in shares[1:]] if self.pool else []
        shares[0].fill(1.0)
        for s in started:
            s.result()
        return out


def thread_rows(work, times, threads, limit, unit, what, target):
    """The rows of one call on one thread and on all: its times (best /
    median / worst), the limit's on as many threads (best / median), their
    ratio (best / median, `unit`) and whether it meets the target (a test of
    the best ratio)."""
    for k, count in enumerate((1, threads)):
        ours, at = times[k], limit[k]
        if at is None:
            print(f"| {work} | {count} | {ours[0]:.2f} / {ours[1]:.2f} / {ours[2]:.2f} | {what} "
                  f"| (not in this run) | | |")
            continue
        ratio = unit(ours[0], at[0]), unit(ours[1], at[1])
        print(f"| {work} | {count} | {ours[0]:.2f} / {ours[1]:.2f} / {ours[2]:.2f} "
              f"| {what} on {count} "
              f"| {at[0]:.2f} / {at[1]:.2f} | {ratio[0]:.2f} / {ratio[1]:.2f} "
              f"| {target[0]} {'met' if target[1](ratio[0]) else 'NOT met'} |")


def on_all_threads(rng, ceiling, limits):
    """Each large call on one thread and on all, in turn in one run, against
    the limits on as many threads: the arithmetic (the dense pulsesum train,
    unweighted and weighted, and slidedot with a kernel of 512) against the
    ceiling on as many threads for its terms (target: at least 0.7 of it),
    the large outputs (densify 1e4 x 100, pulsesum with K = 10) against the
    shared fill (target: within 1.3x)."""
    threads, shared_best, shared_median = limits
    given = "SPIKEFOLD_NUM_THREADS unset" if GIVEN_THREADS is None else \
        f"SPIKEFOLD_NUM_THREADS={GIVEN_THREADS}"
    print(f"\nOne thread (SPIKEFOLD_NUM_THREADS=1) and all {threads} threads ({given}), in turn in "
          f"one run, against the limits on as many threads; ms best / median / worst of {RUNS} "
          "calls:\n")
    print("| work | threads | best / median / worst | limit | best / median | ratio best / median "
          "| target |")
    print("|---|---|---|---|---|---|---|")

    def ceilings(terms):
        one = None if ceiling is None else ceiling_times(terms, ceiling)
        many = None if shared_best is None else (terms / shared_best * 1e3,
                                                 terms / shared_median * 1e3)
        return one, many

    share = (lambda ours, at: at / ours)
    path = "" if ceiling is None else f" ({ceiling[0]})"
    n, length, window = 99171, 2000, 10**5
    spikes = np.sort(np.floor(rng.random(n) * window))
    h = rng.standard_normal((length, 1))
    w = rng.standard_normal(n)
    twin = (0, window - 1)
    x = rng.standard_normal(10**6)
    k512 = rng.standard_normal(512)
    cases = [
        (f"pulsesum dense train, {n} spikes, L={length}, 1e5 window",
         lambda: spikefold.pulsesum(spikes, h, twin), pulse_terms(spikes, length, twin)),
        (f"pulsesum dense train, {n} spikes, L={length}, 1e5 window, weighted",
         lambda: spikefold.pulsesum(spikes, h, twin, weights=w), pulse_terms(spikes, length, twin)),
        ("slidedot n=1e6 m=512", lambda: spikefold.slidedot(x, k512),
         512 * (10**6 - 511) + 511 * 512 // 2),
    ]
    t = spread([with_threads(c, f) for _, f, _ in cases for c in (1, 0)])
    for i, (work, _, terms) in enumerate(cases):
        thread_rows(work, t[2 * i:2 * i + 2], threads, ceilings(terms), share,
                    "multiply-then-add ceiling" + path, ("at least 0.7", lambda r: r >= 0.7))

    fill = SharedFill(threads)
    nb = 10
    xd = np.asfortranarray(rng.standard_normal((10**4, 100)))
    wide = 4 * 10**6
    sp = np.sort(np.floor(rng.random(10**5) * wide))
    h10 = rng.standard_normal((100, 10))
    cases = [("densify 1e4x100 nb=10 (80 MB)", lambda: spikefold.densify(xd, nb), (10**5, 100)),
             ("pulsesum 1e5 spikes, 4e6 window, K=10 (320 MB)",
              lambda: spikefold.pulsesum(sp, h10, (0, wide - 1)), (wide, 10))]
    for work, f, shape in cases:
        t = spread([with_threads(1, f), with_threads(0, f),
                    lambda: np.empty(shape, order="F").fill(1.0), lambda: fill(shape)])
        thread_rows(work, t[:2], threads, (t[2][:2], t[3][:2]), lambda ours, at: ours / at,
                    "fill of a new np.empty", ("within 1.3x", lambda r: r <= 1.3))
    brian_like(rng, ceiling, limits)
    with_threads(0, lambda: None)()


def brian_like(rng, ceiling, limits):
    """A simulator's recording (as Brian 2 keeps one: spikes at whole steps
    of dt = 0.025 ms): an exponential synaptic current, tau = 5 ms, of
    L = 8000 samples (200 ms, 40 tau), laid at a Poisson train of 1000
    spikes/s in all (1000 neurons at 1 Hz, say) over 100 s, a window of 4e6
    samples; without and with weights (one per spike). pulsesum on one
    thread and on all, against the ceiling for its terms on as many, the
    fill of its output, and what a user would otherwise write: the impulse
    train as a dense array (np.bincount: the count, or the weights' sum, of
    each sample) convolved with the waveform by scipy.signal.fftconvolve
    and scipy.signal.oaconvolve, cut to the window (inexact: by FFT)."""
    threads, shared_best, shared_median = limits
    dt, tau, length, rate, duration = 0.025e-3, 5e-3, 8000, 1000.0, 100.0
    window = int(round(duration / dt))
    count = rng.poisson(rate * duration)
    spikes = np.sort(np.floor(rng.random(count) * window))
    h = np.exp(-np.arange(length) * dt / tau)[:, None]
    w = rng.lognormal(0.0, 0.5, count)
    twin = (0, window - 1)
    terms = pulse_terms(spikes, length, twin)
    print(f"\nA simulator's recording: dt = 0.025 ms, exponential synapse tau = 5 ms, L = {length} "
          f"(40 tau), a Poisson train of 1000 spikes/s over 100 s: {count} spikes, a window of "
          f"{window} samples, {terms:.3g} terms; ms best / median / worst of {RUNS} calls, "
          "the other's time over pulsesum's (best / median) on one thread and on all:\n")
    print("| call | best / median / worst | one thread's | "
          f"{threads} threads' | bits against pulsesum |")
    print("|---|---|---|---|---|")
    calls = [
        ("pulsesum, 1 thread", with_threads(1, lambda: spikefold.pulsesum(spikes, h, twin)), 0),
        (f"pulsesum, {threads} threads",
         with_threads(0, lambda: spikefold.pulsesum(spikes, h, twin)), 0),
        ("pulsesum weighted, 1 thread",
         with_threads(1, lambda: spikefold.pulsesum(spikes, h, twin, weights=w)), 2),
        (f"pulsesum weighted, {threads} threads",
         with_threads(0, lambda: spikefold.pulsesum(spikes, h, twin, weights=w)), 2),
        ("np.empty, filled (the output's floor)", lambda: np.empty(window).fill(1.0), 0),
    ]
    if signal is not None:
        calls += [
            ("np.bincount, scipy.signal.fftconvolve (inexact)",
             lambda: signal.fftconvolve(sample_counts(spikes, twin), h[:, 0])[:window], 0),
            ("np.bincount, scipy.signal.oaconvolve (inexact)",
             lambda: signal.oaconvolve(sample_counts(spikes, twin), h[:, 0])[:window], 0),
            ("np.bincount(weights), scipy.signal.fftconvolve (inexact)",
             lambda: signal.fftconvolve(sample_counts(spikes, twin, w), h[:, 0])[:window], 2),
            ("np.bincount(weights), scipy.signal.oaconvolve (inexact)",
             lambda: signal.oaconvolve(sample_counts(spikes, twin, w), h[:, 0])[:window], 2),
        ]
    t = spread([f for _, f, _ in calls])
    results = [f() for _, f, _ in calls]
    for i, (name, _, against) in enumerate(calls):
        one, many = t[against], t[against + 1]
        vs = "" if i == against else f"{t[i][0] / one[0]:.2f}x / {t[i][1] / one[1]:.2f}x"
        vs_all = "" if i == against + 1 else f"{t[i][0] / many[0]:.2f}x / {t[i][1] / many[1]:.2f}x"
        agree = ""
        if i in (1, 3):  # all threads against one: the same bits
            agree = agreement(results[i - 1], results[i])
        elif name.startswith("np.bincount"):
            agree = agreement(results[against], results[i])
        print(f"| {name} | {t[i][0]:.2f} / {t[i][1]:.2f} / {t[i][2]:.2f} | {vs} | {vs_all} "
              f"| {agree} |")
    for name, rate in (("1 thread", None if ceiling is None else (ceiling[1], ceiling[2])),
                       (f"{threads} threads",
                        None if shared_best is None else (shared_best, shared_median))):
        if rate is None:
            continue
        at = (terms / rate[0] * 1e3, terms / rate[1] * 1e3)
        k = 0 if name == "1 thread" else 1
        print(f"| multiply-then-add ceiling, {name}, the same terms | {at[0]:.2f} / {at[1]:.2f} "
              f"| pulsesum at {at[0] / t[k][0]:.2f} / {at[1] / t[k][1]:.2f} of it, "
              f"weighted {at[0] / t[k + 2][0]:.2f} / {at[1] / t[k + 2][1]:.2f} | | |")


def pulse_terms(spikes, length, twin, columns=1):
    """The terms pulsesum sums for spikes all taken (ascending, none past the
    window) and waveforms of `length` samples, `columns` of them: each
    spike's samples inside the window, times the columns."""
    p = np.trunc(spikes).astype(np.int64)
    inside = np.minimum(p + length - 1, twin[1]) - np.maximum(p, twin[0]) + 1
    return columns * int(np.maximum(inside, 0).sum())


def ceiling_times(terms, ceiling):
    """The ceiling's time for the terms, best and median, in ms."""
    return (terms / ceiling[1] * 1e3, terms / ceiling[2] * 1e3)


# The limits on the threads a large call takes (read_limits), which the
# calls take unless told: set by main.
LIMITS = (0, None, None)


def ceiling_row(work, ours, terms, ceiling):
    if ceiling is None:
        return
    at = ceiling_times(terms, ceiling)
    row(work, ours, at, f"multiply-then-add ceiling ({ceiling[0]}), the same {terms:.3g} terms",
        f"pulsesum at {100 * at[0] / ours[0]:.1f}% / {100 * at[1] / ours[1]:.1f}% of it")
    threads, best, median = LIMITS
    if best is not None:
        at = (terms / best * 1e3, terms / median * 1e3)
        row(work, ours, at, f"the same ceiling on {threads} threads",
            f"pulsesum at {100 * at[0] / ours[0]:.1f}% / {100 * at[1] / ours[1]:.1f}% of it")


def row(work, ours, other, name, agree):
    ratio = other[0] / ours[0]
    print(f"| {work} | {ours[0]:.3f} / {ours[1]:.3f} | {name} | {other[0]:.3f} / {other[1]:.3f} "
          f"| {ratio:.2f}x | {agree} |")


def upsample_interp(x, nb):
    """np.interp on the same grid, column by column, ramping to zero."""
    m = x.shape[0]
    h = nb // 2
    k = nb - h
    positions = (np.arange(nb * m) - k + 1) / nb
    grid = np.arange(-1, m + 1)
    out = np.empty((nb * m, x.shape[1]), order="F")
    for j in range(x.shape[1]):
        out[:, j] = np.interp(positions, grid, np.concatenate(([0.0], x[:, j], [0.0])))
    return out


def upsample_upfirdn(x, nb):
    """scipy.signal.upfirdn with the triangle kernel of the same factor."""
    kernel = np.concatenate((np.arange(1, nb + 1), np.arange(nb - 1, 0, -1))) / nb
    full = signal.upfirdn(kernel, x, up=nb, axis=0)
    k = nb - nb // 2
    return full[nb - k: nb - k + nb * x.shape[0]]


def pulses_add_at(spikes, h, twin):
    t0, t1 = twin
    out = np.zeros((t1 - t0 + 1, h.shape[1]))
    p = spikes.astype(np.int64)
    rows = (p[:, None] + np.arange(h.shape[0])[None, :]).ravel() - t0
    vals = np.repeat(h[None, :, :], len(p), axis=0).reshape(-1, h.shape[1])
    keep = (rows >= 0) & (rows <= t1 - t0)
    np.add.at(out, rows[keep], vals[keep])
    return out


def pulses_add_at_weighted(spikes, h, twin, weights):
    """np.add.at of each spike's weighted waveform, spike by spike."""
    t0, t1 = twin
    out = np.zeros(t1 - t0 + 1)
    p = spikes.astype(np.int64)
    rows = (p[:, None] + np.arange(h.shape[0])[None, :]).ravel() - t0
    vals = (weights[:, None] * h[None, :, 0]).ravel()
    keep = (rows >= 0) & (rows <= t1 - t0)
    np.add.at(out, rows[keep], vals[keep])
    return out


def sample_counts(spikes, twin, weights=None):
    """The spike count (or the sum of the weights) of each sample of the
    window, from the spikes inside it."""
    p = np.trunc(spikes).astype(np.int64)
    inside = (p >= twin[0]) & (p <= twin[1])
    w = None if weights is None else weights[inside]
    return np.bincount(p[inside] - twin[0], weights=w,
                       minlength=twin[1] - twin[0] + 1).astype(np.float64)


def simulator_input(rng, ceiling):
    """pulsesum on a simulator's input, as Brian 2 records one: 99171 spikes
    at whole samples, about one a sample, waveforms of 2000 samples over a
    window of 1e5 samples, one waveform; without and with weights (one per
    spike), against the ceiling for the same terms and what a user would
    otherwise write. np.add.at adds each element's terms in spike order, as
    pulsesum does, but is slow: it runs on the first 2% of the spikes, beside
    pulsesum on the same. The counts of each sample times the waveform
    (weights summed first), convolved directly or by FFT, are inexact."""
    n, length, window = 99171, 2000, 10**5
    spikes = np.sort(np.floor(rng.random(n) * window))
    h = rng.standard_normal((length, 1))
    w = rng.standard_normal(n)
    twin = (0, window - 1)
    terms = pulse_terms(spikes, length, twin)
    work = f"pulsesum {n} spikes ~1 a sample, L={length}, 1e5 window, K=1"
    calls = [
        ("", lambda: spikefold.pulsesum(spikes, h, twin), None),
        (", weighted", lambda: spikefold.pulsesum(spikes, h, twin, weights=w), None),
        ("", lambda: np.convolve(sample_counts(spikes, twin), h[:, 0])[:window],
         "np.bincount, np.convolve (inexact)"),
        (", weighted", lambda: np.convolve(sample_counts(spikes, twin, w), h[:, 0])[:window],
         "np.bincount(weights), np.convolve (inexact)"),
    ]
    if signal is not None:
        calls += [
            ("", lambda: signal.oaconvolve(sample_counts(spikes, twin), h[:, 0])[:window],
             "np.bincount, scipy.signal.oaconvolve (inexact)"),
            (", weighted",
             lambda: signal.oaconvolve(sample_counts(spikes, twin, w), h[:, 0])[:window],
             "np.bincount(weights), scipy.signal.oaconvolve (inexact)"),
        ]
    t = timings([f for _, f, _ in calls])
    results = [f() for _, f, _ in calls]
    ours = {"": (t[0], results[0]), ", weighted": (t[1], results[1])}
    for kind in ("", ", weighted"):
        ceiling_row(work + kind, ours[kind][0], terms, ceiling)
    row(work + ", weighted", t[1], t[0], "the same unweighted", "")
    for (kind, _, name), times, result in zip(calls[2:], t[2:], results[2:]):
        row(work + kind, ours[kind][0], times, name, agreement(ours[kind][1], result))

    few = spikes[: n // 50]
    few_w = w[: n // 50]
    t = timings([lambda: spikefold.pulsesum(few, h, twin), lambda: pulses_add_at(few, h, twin),
                 lambda: spikefold.pulsesum(few, h, twin, weights=few_w),
                 lambda: pulses_add_at_weighted(few, h, twin, few_w)], runs=3)
    prefix = f"pulsesum, the first {few.size} of those spikes, L={length}, K=1"
    row(prefix, t[0], t[1], "np.add.at (exact, in spike order)",
        agreement(spikefold.pulsesum(few, h, twin), pulses_add_at(few, h, twin)))
    row(prefix + ", weighted", t[2], t[3], "np.add.at (exact, in spike order)",
        agreement(spikefold.pulsesum(few, h, twin, weights=few_w),
                  pulses_add_at_weighted(few, h, twin, few_w)))


def main(argv):
    global LIMITS
    ceiling = read_ceiling(argv[1] if len(argv) > 1 else None)
    LIMITS = read_limits(argv[1] if len(argv) > 1 else None)
    rng = np.random.default_rng(1)
    print(f"CPU: {cpu_model()}")
    print(f"NumPy {np.__version__}; best / median of {RUNS} interleaved runs; times in ms")
    if ceiling is None:
        print("no multiply-then-add ceiling from the kernel benchmark of this run: "
              "pulsesum's shares left out\n")
    else:
        print(f"multiply-then-add ceiling ({ceiling[0]}, the widest path, measured by the kernel "
              f"benchmark of this run): {ceiling[1]:.3g} terms/s best, {ceiling[2]:.3g} median")
        if LIMITS[1] is not None:
            print(f"on the {LIMITS[0]} threads a large call takes (as the calls run unless told): "
                  f"{LIMITS[1]:.3g} terms/s best, {LIMITS[2]:.3g} median")
        print()
    print("| work | spikefold best / median | other | best / median | other / spikefold | bits |")
    print("|---|---|---|---|---|---|")

    n = 10**6
    for m in (8, 64, 512):
        x = rng.standard_normal(n)
        h = rng.standard_normal(m)
        ours, corr, conv = timings([lambda: spikefold.slidedot(x, h),
                                    lambda: np.correlate(x, h, "full"),
                                    lambda: np.convolve(x, h[::-1], "full")])
        y = spikefold.slidedot(x, h)
        z = np.correlate(x, h, "full")[m - 1:]
        row(f"slidedot n=1e6 m={m}", ours, corr, "np.correlate", same(y[: n - m + 1], z[: n - m + 1]))
        row(f"slidedot n=1e6 m={m}", ours, conv, "np.convolve", "")

    nb = 10
    for M, N in ((10**6, 1), (10**4, 100), (100, 10**4)):
        x = np.asfortranarray(rng.standard_normal((M, N)))
        funcs = [lambda: spikefold.densify(x, nb), lambda: np.zeros((nb * M, N), order="F"),
                 lambda: np.empty((nb * M, N), order="F").fill(1.0)]
        if N <= 100:
            funcs.append(lambda: upsample_interp(x, nb))
            if signal is not None:
                funcs.append(lambda: upsample_upfirdn(x, nb))
        t = timings(funcs)
        y = spikefold.densify(x, nb)
        row(f"densify {M}x{N} nb=10", t[0], t[1], "np.zeros (floor)", "")
        row(f"densify {M}x{N} nb=10", t[0], t[2], "fill of the output", "")
        if N <= 100:
            row(f"densify {M}x{N} nb=10", t[0], t[3], "np.interp", same(y, upsample_interp(x, nb)))
            if signal is not None:
                row(f"densify {M}x{N} nb=10", t[0], t[4], "scipy.signal.upfirdn",
                    same(y, upsample_upfirdn(x, nb)))

    window = 4 * 10**6
    spikes = np.sort(np.floor(rng.random(10**5) * window))
    for K in (1, 10):
        h = rng.standard_normal((100, K))
        twin = (0, window - 1)
        funcs = [lambda: spikefold.pulsesum(spikes, h, twin), lambda: np.zeros((window, K), order="F"),
                 lambda: np.empty((window, K), order="F").fill(1.0)]
        if K == 1:
            funcs.append(lambda: pulses_add_at(spikes, h, twin))
        t = timings(funcs, runs=5)
        row(f"pulsesum 1e5 spikes, 4e6 window, K={K}", t[0], t[1], "np.zeros (floor)", "")
        row(f"pulsesum 1e5 spikes, 4e6 window, K={K}", t[0], t[2], "fill of the output", "")
        ceiling_row(f"pulsesum 1e5 spikes, 4e6 window, K={K}", t[0],
                    pulse_terms(spikes, 100, twin, K), ceiling)
        if K == 1:
            row(f"pulsesum 1e5 spikes, 4e6 window, K={K}", t[0], t[3], "np.add.at",
                same(spikefold.pulsesum(spikes, h, twin), pulses_add_at(spikes, h, twin)))
    simulator_input(rng, ceiling)

    # Copies of inputs that are not column-major float64: what they add.
    x = rng.standard_normal((10**4, 100))
    c_order = np.ascontiguousarray(x)
    f_order = np.asfortranarray(x)
    as_f32 = f_order.astype(np.float32)
    t = timings([lambda: spikefold.densify(f_order, nb), lambda: spikefold.densify(c_order, nb),
                 lambda: spikefold.densify(as_f32, nb), lambda: np.asfortranarray(c_order)])
    row("densify 1e4x100 Fortran order", t[0], t[1], "the same in C order (read in place)", "")
    row("densify 1e4x100 Fortran order", t[0], t[2], "the same as float32 (converted)", "")
    row("densify 1e4x100 Fortran order", t[0], t[3], "np.asfortranarray of the input alone", "")
    # NumPy's natural (time, channels) layout, read row by row in place: the
    # C-ordered call against the Fortran-ordered one, best and median.
    rows_c = rng.standard_normal((500000, 32))
    rows_f = np.asfortranarray(rows_c)
    t = timings([lambda: spikefold.densify(rows_f, 4), lambda: spikefold.densify(rows_c, 4)])
    row("densify 500000x32 nb=4 Fortran order", t[0], t[1], "the same in C order (read in place)",
        f"median {t[1][1] / t[0][1]:.2f}x")
    del rows_c, rows_f

    print("\nThreads over separate channels (slidedot n=1e6 m=64 per channel, 4 channels):\n")
    print("| threads | wall best / median (ms) | speed-up over 1 thread |")
    print("|---|---|---|")
    channels = [rng.standard_normal(n) for _ in range(4)]
    kernel = rng.standard_normal(64)

    def run_threads(count):
        def work(part):
            for x in part:
                spikefold.slidedot(x, kernel)
        parts = [channels[i::count] for i in range(count)]
        threads = [threading.Thread(target=work, args=(p,)) for p in parts]
        for t_ in threads:
            t_.start()
        for t_ in threads:
            t_.join()

    t = timings([lambda: run_threads(1), lambda: run_threads(2), lambda: run_threads(4)])
    for count, (best, median) in zip((1, 2, 4), t):
        print(f"| {count} | {best:.2f} / {median:.2f} | {t[0][0] / best:.2f}x |")

    print("\nPer-call overhead (tiny inputs; microseconds a call, best / median of 7 x 20000):\n")
    print("| call | best / median (µs) |")
    print("|---|---|")
    a, b = np.ones(4), np.ones(4)
    tiny = [("np.add of two 4-element arrays", lambda: np.add(a, b)),
            ("densify(4 samples, 2)", lambda: spikefold.densify(a, 2.0)),
            ("pulsesum(1 spike, 4 samples, window of 4)", lambda: spikefold.pulsesum(a[:1], a, (0, 3))),
            ("slidedot(4 samples, 2)", lambda: spikefold.slidedot(a, b[:2]))]

    def loop(f, count=20000):
        def run():
            for _ in range(count):
                f()
        return run

    t = timings([loop(f) for _, f in tiny])
    for (name, _), (best, median) in zip(tiny, t):
        print(f"| {name} | {best * 1e3 / 20000:.2f} / {median * 1e3 / 20000:.2f} |")

    # The same few elements through spikefold and through NumPy's nearest
    # function: what a call costs beyond its work.
    print("\nTiny calls against NumPy on the same elements (µs a call, best / median of "
          "7 x 20000; the ratio of the bests):\n")
    print("| spikefold | best / median (µs) | NumPy | best / median (µs) | spikefold / NumPy |")
    print("|---|---|---|---|---|")
    x8, grid8 = rng.standard_normal(8), np.arange(8.0)
    at16 = np.arange(16) / 2  # the positions densify gives its 16 rows, from 0
    s100, k2 = rng.standard_normal(100), rng.standard_normal(2)
    h4, one, twin4 = rng.standard_normal(4), np.array([1.0]), np.array([0.0, 3.0])
    window = np.zeros(4)
    pairs = [
        ("densify(8 samples, 2)", lambda: spikefold.densify(x8, 2),
         "np.interp(16 points, 8 samples)", lambda: np.interp(at16, grid8, x8)),
        ("densify(8 samples, 2.0)", lambda: spikefold.densify(x8, 2.0),
         "np.interp(16 points, 8 samples)", lambda: np.interp(at16, grid8, x8)),
        ("slidedot(100 samples, 2)", lambda: spikefold.slidedot(s100, k2),
         "np.correlate(100, 2, 'full')", lambda: np.correlate(s100, k2, "full")),
        ("slidedot(100 samples, 2)", lambda: spikefold.slidedot(s100, k2),
         "np.correlate(100, 2)", lambda: np.correlate(s100, k2)),
        ("pulsesum(1 spike, 4 samples, twin array)", lambda: spikefold.pulsesum(one, h4, twin4),
         "np.interp(4 points, 8 samples)", lambda: np.interp(h4, grid8, x8)),
        ("pulsesum(1 spike, 4 samples, twin (0, 3))", lambda: spikefold.pulsesum(one, h4, (0, 3)),
         "np.add.at(4 zeros, 4 samples)", lambda: np.add.at(window, [0, 1, 2, 3], h4)),
        ("pulsesum(no spikes, window of 1e5)", lambda: spikefold.pulsesum([], h4, (0, 99999)),
         "np.zeros(1e5)", lambda: np.zeros(100000)),
    ]
    t = timings([loop(f) for pair in pairs for f in (pair[1], pair[3])])
    for i, (ours_name, _, other_name, _) in enumerate(pairs):
        ours, other = t[2 * i], t[2 * i + 1]
        print(f"| {ours_name} | {ours[0] * 1e3 / 20000:.2f} / {ours[1] * 1e3 / 20000:.2f} "
              f"| {other_name} | {other[0] * 1e3 / 20000:.2f} / {other[1] * 1e3 / 20000:.2f} "
              f"| {ours[0] / other[0]:.2f}x |")

    on_all_threads(rng, ceiling, LIMITS)


if __name__ == "__main__":
    main(sys.argv)
