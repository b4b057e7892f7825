#!/usr/bin/env python3
"""Writes data/spikefold_cases.txt, the calls whose bits every release keeps.

    PYTHONPATH=build/python python3 data/make_cases.py           # rewrite the file
    PYTHONPATH=build/python python3 data/make_cases.py --check   # compare, change nothing

Every case is a call of densify, pulsesum or slidedot on inputs made here by
construction (hand-chosen values and simple sequences of exact divisions, so
the file comes out the same on every machine). Its outputs are the built
modules' results, and each of them must also equal, bit for bit (NaN as
NaN), the result of the plain loops below, written from the definitions in
the help files: one element at a time, each product and each sum rounded
on its own (Python's float arithmetic), in the order the definitions give.
A case on which the two disagree stops the run and names it.

The file's grammar and the rule for comparing NaN are in its header (HEADER
below). Changing a case's bits is a deliberate act: regenerate, commit the
file with this script, and say so in NEWS.
"""

import argparse
import math
import pathlib
import struct
import sys
import warnings

import numpy as np

import spikefold

FILE = pathlib.Path(__file__).resolve().parent / "spikefold_cases.txt"
WORDS_PER_LINE = 8
NAN_WORD = "7ff8000000000000"

HEADER = """\
# spikefold: calls and the outputs every release gives for them, bit for bit.
# Made by data/make_cases.py (inputs by construction, outputs from the built
# modules, checked against plain loops); regenerate it, never edit it.
# Read by spikefold_selftest (MATLAB, Octave) and spikefold.selftest()
# (Python), which run every case on the modules at hand.
#
# One item a line; lines starting with # are comments:
#   format 1
#   case NAME FUNCTION NARGOUT    FUNCTION(args...) with NARGOUT outputs
#   arg CLASS ROWS COLS           an input array of class CLASS (double,
#                                 single, int8 .. uint64), then its ROWS*COLS
#                                 words in column-major order, 8 a line
#   arg text WORD                 a text input (slidedot's shape)
#   out ROWS COLS                 an output, a double array, then its words
#   end                           the end of the case
#   cases N                       the last line: N cases before it
# Python: arrays of shape (ROWS, COLS) in MATLAB's layout; densify's second
# output is positions=True, slidedot's shape is mode= and its dim axis=dim-1.
#
# A word is 16 hex digits (lower case), a 64-bit pattern: for double and
# single the bits of the value as a double (a single is exact as a double;
# cast it back to single); for the integer classes the value as a 64-bit
# two's-complement integer (uint64: unsigned).
#
# Comparing: every output element that is not NaN must have these bits
# exactly (signed zeros, subnormals and infinities included). An output NaN
# is written as 7ff8000000000000 and matches any NaN: IEEE 754 leaves the
# sign and payload of a NaN that an operation makes open, and x86-64 and
# arm64 make different ones. Input NaNs carry the bits written.
"""

# ---- values by construction -------------------------------------------------


def bits_to_double(word):
    return struct.unpack("<d", struct.pack("<Q", word))[0]


QNAN_PAYLOAD = bits_to_double(0x7FF8000000000123)
NEGATIVE_NAN = bits_to_double(0xFFF8000000000000)
TINY = 5e-324  # the least subnormal
SUBNORMAL = 2.2250738585072014e-308 / 3  # a subnormal with many bits
SPECIALS = [0.0, -0.0, TINY, -TINY, SUBNORMAL, math.inf, -math.inf, math.nan, QNAN_PAYLOAD,
            NEGATIVE_NAN, 1.7976931348623157e308, -1e300, 1.5, -2.25, 1e-310]


def seq(n, shift=0, scale=37.0):
    """n values in [-27, 27] that need rounding: whole numbers over 37."""
    return [((i * 7919 + shift * 104729) % 2003 - 1001) / scale for i in range(n)]


def ints(n, low, high, shift=0):
    """n whole numbers in [low, high]."""
    span = high - low + 1
    return [low + (i * 7919 + shift * 104729) % span for i in range(n)]


def train(n, start, step, shift=0):
    """n ascending spike times from start, step apart on average, some
    fractional, some sharing a sample."""
    times, t = [], float(start)
    for i in range(n):
        times.append(t + ((i * 13 + shift) % 4) / 4.0)
        t += step * ((i * 7 + shift) % 5) / 2.0
    return sorted(times)


def with_specials(values, every=7):
    """values with SPECIALS put in at every `every`-th place."""
    out = list(values)
    for k, v in enumerate(SPECIALS):
        if k * every < len(out):
            out[k * every] = v
    return out


CLASSES = {"double": np.float64, "single": np.float32, "int8": np.int8, "uint8": np.uint8,
           "int16": np.int16, "uint16": np.uint16, "int32": np.int32, "uint32": np.uint32,
           "int64": np.int64, "uint64": np.uint64}


def arr(values, rows, cols, cls="double"):
    """A MATLAB array: rows x cols of class cls, values in column-major order."""
    values = list(values)
    assert len(values) == rows * cols, (len(values), rows, cols)
    if cls in ("double", "single"):
        a = np.array(values, dtype=np.float64)
        if cls == "single":
            assert all(math.isnan(v) or float(np.float32(v)) == v for v in values)
            a = a.astype(np.float32)
    else:
        a = np.array([int(v) for v in values], dtype=CLASSES[cls])
    return ("array", cls, a.reshape((rows, cols), order="F"))


def col(values, cls="double"):
    values = list(values)
    return arr(values, len(values), 1, cls)


def row(values, cls="double"):
    values = list(values)
    return arr(values, 1, len(values), cls)


def num(value, cls="double"):
    return arr([value], 1, 1, cls)


def text(word):
    return ("text", word)


# ---- the cases --------------------------------------------------------------

INT_CLASSES = ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"]
RANGES = {"int8": (-128, 127), "uint8": (0, 255), "int16": (-32768, 32767), "uint16": (0, 65535),
          "int32": (-2**31, 2**31 - 1), "uint32": (0, 2**32 - 1), "int64": (-2**63, 2**63 - 1),
          "uint64": (0, 2**64 - 1)}


def cases():
    c = []

    def add(name, function, nargout, *args):
        c.append((name, function, nargout, list(args)))

    # densify: the lone column and the columns are computed by two formulas.
    add("densify_readme", "densify", 1, col([4, 8]), num(4))
    add("densify_lone_column_factor4", "densify", 1, col(seq(200, 1)), num(4))
    add("densify_lone_column_positions", "densify", 2, col(seq(37, 2)), num(3))
    add("densify_columns_factor3", "densify", 1, arr(seq(8 * 37, 3), 8, 37), num(3))
    add("densify_two_columns_positions", "densify", 2, arr(seq(60, 4), 30, 2), num(5))
    add("densify_factor1", "densify", 2, arr(seq(27, 5), 9, 3), num(1))
    add("densify_factor2", "densify", 1, col(seq(11, 6)), num(2))
    add("densify_factor2_columns", "densify", 1, arr(seq(22, 6), 11, 2), num(2))
    add("densify_factor_100", "densify", 2, col([1.0, -0.5, 1 / 3]), num(100))
    add("densify_fractional_factor", "densify", 2, arr(seq(20, 7), 10, 2), num(2.5))
    add("densify_fractional_lone_column", "densify", 1, col(seq(9, 8)), num(3.75))
    add("densify_factor_below_one", "densify", 2, arr(seq(10, 9), 5, 2), num(0.75))
    add("densify_factor_zero", "densify", 1, col(seq(4, 9)), num(0))
    add("densify_negative_factor", "densify", 2, col(seq(4, 10)), num(-3))
    add("densify_one_sample", "densify", 2, num(7), num(4))
    add("densify_one_sample_factor1", "densify", 1, num(-2.5), num(1))
    add("densify_row_of_samples", "densify", 1, row(seq(5, 11)), num(3))
    add("densify_empty", "densify", 2, arr([], 0, 0), num(4))
    add("densify_no_columns", "densify", 1, arr([], 3, 0), num(4))
    add("densify_specials_lone_column", "densify", 1, col(SPECIALS), num(3))
    add("densify_specials_columns", "densify", 2,
        arr(with_specials(seq(39, 12), 2), 13, 3), num(4))
    add("densify_subnormals", "densify", 1,
        arr([TINY, -TINY, SUBNORMAL, 3 * TINY, 1e-310, -1e-315, 7 * TINY, 2.2250738585072014e-308],
            4, 2), num(7))
    add("densify_subnormal_lone_column", "densify", 1, col([TINY, SUBNORMAL, -3 * TINY, 1e-312]),
        num(6))
    add("densify_overflow", "densify", 1, arr([1.7976931348623157e308, -1.7e308, 1e308, 1.7e308],
                                              2, 2), num(3))
    for cls in INT_CLASSES:
        low, high = RANGES[cls]
        values = [low, high] + ints(14, max(low, -1000), min(high, 1000), 13)
        add(f"densify_{cls}", "densify", 1, arr(values, 8, 2, cls), num(3, cls))
        add(f"densify_{cls}_lone_column", "densify", 1, col(values[:9], cls), num(4))
    add("densify_int64_beyond_2p53", "densify", 1,
        arr([2**53 + 1, 2**53 + 3, -2**53 - 1, 2**62 + 1], 2, 2, "int64"), num(2))
    add("densify_single", "densify", 2, arr([float(np.float32(v)) for v in seq(24, 14)], 8, 3,
                                            "single"), num(5, "single"))
    add("densify_single_specials", "densify", 1,
        col([0.0, -0.0, math.inf, -math.inf, math.nan, float(np.float32(1e-45)),
             float(np.float32(3.4028234663852886e38)), 1.5], "single"), num(3))

    # pulsesum: dense ascending trains take register tiles, sparse ones with
    # long waveforms blocks, unsorted ones the list order.
    add("pulsesum_readme", "pulsesum", 1, col([2, 7.9, 8, 12.5, 14, 15]), col([1, 2, 3, 4]),
        row([10, 14]))
    add("pulsesum_dense_columns", "pulsesum", 1, col(train(110, -20, 2.5, 1)),
        arr(seq(120, 15), 40, 3), row([1, 300]))
    add("pulsesum_dense_one_column", "pulsesum", 1, col(train(200, 40, 2.7, 2)),
        col(seq(25, 16)), row([50, 649]))
    add("pulsesum_sparse_long_waveform", "pulsesum", 1, col(train(12, -200, 80, 3)),
        col(seq(300, 17)), row([-150, 1049]))
    add("pulsesum_sparse_short_waveforms", "pulsesum", 1, col(train(7, 0, 70, 4)),
        arr(seq(20, 18), 10, 2), row([1, 500]))
    add("pulsesum_unsorted_duplicates", "pulsesum", 1,
        col([30, 12, 12, 55.5, 40, 39, 38, 37, 12.25, 5, 70, 64, 64, 64, 20]),
        arr(seq(24, 19), 8, 3), row([10, 72]))
    add("pulsesum_skip_and_stop", "pulsesum", 1,
        col([-3e9, -50, -9.5, -2.75, 0.5, 3, 3.99, 8, math.nan, 9, 11, 1e10]),
        col(seq(6, 20)), row([-5, 12]))
    add("pulsesum_stop_at_window_end", "pulsesum", 1, col([1, 2, 3, 20, 4, 5]), col([1, 2, 3]),
        row([1, 19]))
    add("pulsesum_window_one_row", "pulsesum", 1, col([3, 4, 5, 6]), col([1, 2, 3]), row([5, 5]))
    add("pulsesum_window_reversed", "pulsesum", 1, col([11, 12]), col([1, 2]), row([14, 10]))
    add("pulsesum_no_spikes", "pulsesum", 1, arr([], 0, 0), arr(seq(6, 21), 3, 2), row([1, 4]))
    add("pulsesum_no_spikes_column", "pulsesum", 1, arr([], 0, 1), col([1, 2]), row([1, 3]))
    add("pulsesum_no_waveform_samples", "pulsesum", 1, col([1, 2]), arr([], 0, 2), row([1, 3]))
    add("pulsesum_negative_window", "pulsesum", 1, col([-25, -18.5, -3, 0, 2, 9]),
        col(seq(9, 22)), row([-20, 10]))
    add("pulsesum_window_column_extra", "pulsesum", 1, col([1, 4]), col([1, 2]),
        col([2, 6, 100]))
    add("pulsesum_weight_per_spike", "pulsesum", 1, col(train(40, 0, 3, 5)),
        arr(seq(12, 23), 6, 2), row([1, 90]), col(seq(40, 24, 7.0)))
    add("pulsesum_weights_per_column", "pulsesum", 1, col(train(60, 0, 2.5, 6)),
        arr(seq(30, 25), 10, 3), row([1, 120]), arr(seq(180, 26, 11.0), 60, 3))
    add("pulsesum_one_waveform_weight_columns", "pulsesum", 1, col(train(80, 0, 2, 7)),
        col(seq(15, 27)), row([1, 150]), arr(seq(320, 28, 13.0), 80, 4))
    add("pulsesum_weights_sparse_long_waveform", "pulsesum", 1, col(train(10, 0, 90, 8)),
        col(seq(260, 29)), row([1, 700]), col(seq(10, 30, 3.0)))
    add("pulsesum_weights_unsorted", "pulsesum", 1, col([9, 3, 3, 15, 1, 8]),
        arr(seq(8, 31), 4, 2), row([1, 16]), arr(seq(12, 32), 6, 2))
    add("pulsesum_specials", "pulsesum", 1, col([1, 2, 2, 5, 9]),
        arr(with_specials(seq(30, 33), 2), 15, 2), row([1, 25]))
    add("pulsesum_specials_weights", "pulsesum", 1, col([1, 2, 3, 4, 6, 7]),
        arr([math.inf, -0.0, TINY, 1.0, -2.5, SUBNORMAL, 0.0, 1e300], 4, 2), row([1, 12]),
        arr([0.0, -0.0, math.inf, 0.5, math.nan, -1e-300, 1.0, 2.0, 3.0, -0.0, 0.25, 4.0], 6, 2))
    add("pulsesum_negative_zero_terms", "pulsesum", 1, col([11, 12]), col([-0.0, -0.0]),
        row([10, 14]))
    add("pulsesum_subnormal_sums", "pulsesum", 1, col([1, 1, 2, 3]),
        col([TINY, SUBNORMAL, -TINY, 3 * TINY]), row([1, 8]), col([0.5, 3.0, -1.5, 1e-300]))
    add("pulsesum_row_waveform", "pulsesum", 1, col([2, 4, 4.5]), row([1, -2, 3, 0.5]),
        row([1, 6]))
    add("pulsesum_one_sample", "pulsesum", 1, num(3), num(2.5), row([3, 3]))
    for cls in INT_CLASSES:
        low, high = RANGES[cls]
        times = sorted(ints(30, max(low, -20), min(high, 120), 34))
        add(f"pulsesum_{cls}_times", "pulsesum", 1, col(times, cls), col(seq(7, 35)),
            arr([max(low, -10), 100], 1, 2, cls))
        add(f"pulsesum_{cls}_waveforms", "pulsesum", 1, col([1, 3, 3, 8]),
            arr([low, high] + ints(8, max(low, -100), min(high, 100), 36), 5, 2, cls), row([1, 12]),
            col([1, -1, 0.5, 2]))
    add("pulsesum_int64_beyond_32_bits", "pulsesum", 1, col([-2**40, 11, 2**40, 12], "int64"),
        col([1, 2, 3, 4]), row([10, 14]))
    add("pulsesum_single", "pulsesum", 1, col([1, 2.5, 4, 4, 7], "single"),
        arr([float(np.float32(v)) for v in seq(12, 37)], 6, 2, "single"), row([1, 12], "single"),
        arr([float(np.float32(v)) for v in seq(10, 38)], 5, 2, "single"))

    # slidedot: every shape, without dim (the signal a row) and along dim 1
    # and 2; kernels of 32 and more take the interleaved tiles.
    add("slidedot_readme", "slidedot", 1, row([1, 2, 3, 4, 5]), row([1, 10, 100]))
    add("slidedot_long_signal", "slidedot", 1, row(seq(500, 39)), row(seq(7, 40)))
    add("slidedot_long_kernel", "slidedot", 1, row(seq(400, 41)), row(seq(45, 42)))
    add("slidedot_forward_named", "slidedot", 1, row(seq(100, 43)), row(seq(5, 44)),
        text("forward"))
    add("slidedot_valid", "slidedot", 1, row(seq(300, 45)), row(seq(40, 46)), text("valid"))
    add("slidedot_same_odd", "slidedot", 1, row(seq(150, 47)), row(seq(9, 48)), text("same"))
    add("slidedot_same_even", "slidedot", 1, row(seq(150, 49)), row(seq(10, 50)), text("same"))
    add("slidedot_full", "slidedot", 1, row(seq(200, 51)), row(seq(33, 52)), text("full"))
    for shape in ["forward", "valid", "same", "full"]:
        add(f"slidedot_kernel_longer_{shape}", "slidedot", 1, row(seq(10, 53)), row(seq(25, 54)),
            text(shape))
        add(f"slidedot_dim1_{shape}", "slidedot", 1, arr(seq(180, 55), 60, 3), row(seq(8, 56)),
            text(shape), num(1))
        add(f"slidedot_dim2_{shape}", "slidedot", 1, arr(seq(180, 57), 3, 60), col(seq(8, 58)),
            text(shape), num(2))
        add(f"slidedot_one_sample_{shape}", "slidedot", 1, num(3), row([2, -1, 0.5]),
            text(shape))
    add("slidedot_dim1_long_kernel", "slidedot", 1, arr(seq(240, 59), 120, 2), row(seq(40, 60)),
        text("full"), num(1))
    add("slidedot_dim2_one_row", "slidedot", 1, row(seq(90, 61)), row(seq(6, 62)), text("same"),
        num(2))
    add("slidedot_dim1_no_columns", "slidedot", 1, arr([], 5, 0), row([1, 2]), text("full"),
        num(1))
    add("slidedot_one_by_one", "slidedot", 1, num(-1.5), num(3))
    add("slidedot_empty_signal", "slidedot", 1, arr([], 0, 0), row([1, 2, 3]))
    add("slidedot_empty_signal_full", "slidedot", 1, arr([], 1, 0), row([1, 2, 3]), text("full"))
    add("slidedot_empty_kernel", "slidedot", 1, row([1, 2, 3, 4, 5]), arr([], 0, 0))
    add("slidedot_column_signal", "slidedot", 1, col([1, 2, 3, 4, 5]), row([1, 10]))
    add("slidedot_matrix_signal", "slidedot", 1, arr(seq(12, 63), 3, 4), row([1, -1]),
        text("full"))
    add("slidedot_column_kernel", "slidedot", 1, row(seq(20, 64)), col([2, 5, 7]))
    add("slidedot_specials", "slidedot", 1, row(with_specials(seq(80, 65), 5)),
        row([1.0, -0.0, TINY, 0.5, -2.0]), text("full"))
    add("slidedot_special_kernel", "slidedot", 1, row(seq(40, 66)),
        row([math.inf, 1.0, -0.0, math.nan, TINY]), text("same"))
    add("slidedot_negative_zero_sums", "slidedot", 1, row([-0.0] * 70),
        row([1.0, 2.0, 3.0]), text("full"))
    add("slidedot_subnormal_products", "slidedot", 1,
        row([SUBNORMAL, -TINY, 1e-310, 3 * TINY] * 20), row([0.5, 1.5, -0.25, 1e-5, 3.0]))
    add("slidedot_no_fused_multiply_add", "slidedot", 1, row([1, 1 + 2**-30]),
        row([-1, 1 + 2**-30]))
    add("slidedot_order_of_the_sum", "slidedot", 1, row([2.0**53, 1, -2.0**53]), row([1, 1, 1]))
    add("slidedot_overflow", "slidedot", 1, row([1e308, 1e308, -1e308, 1e308]), row([1.5, 1.0]),
        text("full"))
    for cls in INT_CLASSES:
        low, high = RANGES[cls]
        values = [low, high] + ints(78, max(low, -1000), min(high, 1000), 67)
        add(f"slidedot_{cls}", "slidedot", 1, row(values, cls),
            row(ints(5, max(low, -9), min(high, 9), 68), cls), text("same"))
    add("slidedot_int64_dim1", "slidedot", 1, arr(ints(40, -2**62, 2**62, 69), 20, 2, "int64"),
        row([1, -1, 2], "int8"), text("valid"), num(1))
    add("slidedot_single", "slidedot", 1, row([float(np.float32(v)) for v in seq(70, 70)],
                                              "single"),
        row([float(np.float32(v)) for v in seq(6, 71)], "single"), text("full"))
    add("slidedot_single_dim2", "slidedot", 1,
        arr([float(np.float32(v)) for v in seq(60, 72)], 2, 30, "single"), row([0.5, 0.25, -1]),
        text("valid"), num(2))
    return c


# ---- the plain loops ----------------------------------------------------------


def trunc32(v):
    """v truncated toward zero as the modules take a count: -2^31 for NaN,
    infinities and values whose truncation is out of the 32-bit range."""
    if math.isnan(v) or math.isinf(v):
        return -2**31
    t = math.trunc(v)
    return t if -2**31 <= t <= 2**31 - 1 else -2**31


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def plain_densify(x, nbns):
    M, N = x.shape
    xs = x.reshape(-1, order="F").tolist()
    nb = trunc32(nbns)
    dt = 1.0 / nbns if nbns != 0 else math.copysign(math.inf, nbns)
    h = int(nb / 2) if nb >= 0 else -((-nb) // 2)
    k = nb - h
    R = wrap32(nb * M)
    rows = max(R, 0)
    y = [0.0] * (rows * N)
    t = [math.nan] * rows
    if nb >= 1 and M >= 1:
        t = []
        for q in range(1, k + 1):
            t.append(0.0 + float(q + h) * dt)
        for m in range(1, M):
            for q in range(1, nb + 1):
                t.append(float(m) + float(q) * dt)
        for i in range(h):
            t.append(float(M) + float(i + 1) * dt)
    if nb < 1 or M < 1 or N < 1:
        return [(rows, N, y), (rows, 1, t)]
    for q in range(1, k + 1):
        w = float(q + h) * dt
        for j in range(N):
            y[(q - 1) + j * R] = xs[j * M] * w
    for m in range(1, M):
        for q in range(1, nb + 1):
            r = k + (m - 1) * nb + (q - 1)
            if N == 1:
                y[r] = (float(q) * xs[m] + float(nb - q) * xs[m - 1]) * dt
            else:
                a = float(q) * dt
                b = float(nb - q) * dt
                for j in range(N):
                    y[r + j * R] = a * xs[m + j * M] + b * xs[m - 1 + j * M]
    for i in range(h):
        w = float(nb - 1 - i) * dt
        for j in range(N):
            y[R - h + i + j * R] = xs[M - 1 + j * M] * w
    return [(rows, N, y), (rows, 1, t)]


def plain_pulsesum(s, h, twin, weights=None):
    s_values = s.reshape(-1, order="F").tolist() if s.shape[1] > 0 else []
    L, K = h.shape
    hs = h.reshape(-1, order="F").tolist()
    tw = twin.reshape(-1, order="F").tolist()
    t0, t1 = trunc32(tw[0]), trunc32(tw[1])
    one_waveform = weights is not None and K == 1
    columns = weights.shape[1] if one_waveform else K
    R = max(t1 - t0 + 1, 0)
    out = [0.0] * (R * columns)
    ws = weights.reshape(-1, order="F").tolist() if weights is not None else None
    n = len(s_values)
    A = float(t0 - L + 1)
    B = float(t1 + 1)
    i = 0
    while i < n and s_values[i] < A:
        i += 1
    for i in range(i, n):
        si = s_values[i]
        if not si < B:
            break
        if si <= -2147483648.0:
            continue
        p = math.trunc(si)
        for j in range(columns):
            hj = 0 if one_waveform else j
            c = 0 if weights is not None and weights.shape[1] == 1 else j
            for t in range(max(p, t0), min(p + L - 1, t1) + 1):
                v = hs[(t - p) + hj * L]
                if ws is not None:
                    v = ws[i + c * n] * v
                out[(t - t0) + j * R] = out[(t - t0) + j * R] + v
    return [(R, columns, out)]


def plain_slidedot(x, h, shape="forward", dim=0):
    rows, cols = x.shape
    xs = x.reshape(-1, order="F").tolist()
    hs = h.reshape(-1, order="F").tolist()
    if dim == 0:
        n = cols if rows > 0 and cols > 0 else 0
        m = h.shape[1] if h.shape[0] > 0 and h.shape[1] > 0 else 0
        channels = 1
    else:
        n = rows if dim == 1 else cols
        channels = cols if dim == 1 else rows
        m = len(hs)
    first, count = {"forward": (0, n), "valid": (0, n - m + 1), "same": (-(m // 2), n),
                    "full": (-(m - 1), n + m - 1)}[shape]
    count = max(count, 0)

    def signal(c):
        if dim == 2:
            return [xs[c + k * rows] for k in range(n)]
        return xs[c * n:(c + 1) * n]

    results = []
    for c in range(channels):
        x1 = signal(c)
        y1 = []
        for i in range(count):
            k = first + i
            acc = 0.0
            for l in range(m):
                if 0 <= k + l < n:
                    acc = acc + hs[l] * x1[k + l]
            y1.append(acc)
        results.append(y1)
    if dim == 0:
        out_cols = cols if shape == "forward" else count
        out = [0.0] * (rows * out_cols)
        out[:count] = results[0]
        return [(rows, out_cols, out)]
    if dim == 1:
        return [(count, channels, [v for y1 in results for v in y1])]
    return [(channels, count, [results[c][i] for i in range(count) for c in range(channels)])]


# ---- running and writing ----------------------------------------------------------


def as_doubles(a):
    return a[2].astype(np.float64)


def run_module(function, nargout, args):
    values = [a[2] if a[0] == "array" else a[1] for a in args]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", spikefold.SpikefoldWarning)
        if function == "densify":
            got = spikefold.densify(*values, positions=nargout == 2)
            return list(got) if nargout == 2 else [got]
        if function == "pulsesum":
            return [spikefold.pulsesum(*values)]
        mode = values[2] if len(values) > 2 else "forward"
        axis = int(values[3][0, 0]) - 1 if len(values) > 3 else None
        return [spikefold.slidedot(values[0], values[1], mode, axis=axis)]


def run_plain(function, nargout, args):
    doubles = [as_doubles(a) if a[0] == "array" else a[1] for a in args]
    if function == "densify":
        return plain_densify(doubles[0], float(doubles[1][0, 0]))[:nargout]
    if function == "pulsesum":
        return plain_pulsesum(*doubles)
    dim = int(doubles[3][0, 0]) if len(doubles) > 3 else 0
    return plain_slidedot(doubles[0], doubles[1], *doubles[2:3], dim=dim)


def words(values):
    out = []
    for v in values:
        out.append(NAN_WORD if math.isnan(v) else "%016x" % struct.unpack("<Q", struct.pack(
            "<d", v))[0])
    return out


def input_words(cls, a):
    flat = a.reshape(-1, order="F")
    if cls in ("double", "single"):
        return ["%016x" % struct.unpack("<Q", struct.pack("<d", float(v)))[0] for v in flat]
    return ["%016x" % (int(v) & 0xFFFFFFFFFFFFFFFF) for v in flat]


def block(head, ws):
    lines = [head]
    for k in range(0, len(ws), WORDS_PER_LINE):
        lines.append(" ".join(ws[k:k + WORDS_PER_LINE]))
    return lines


def same_bits(a, b):
    if len(a) != len(b):
        return False
    return all((math.isnan(u) and math.isnan(v)) or (not math.isnan(u) and words([u]) == words([v]))
               for u, v in zip(a, b))


def module_output(got, rows, cols):
    """The module's result in MATLAB's shape (Python gives densify's
    positions as a 1-D array)."""
    got = np.asarray(got, dtype=np.float64)
    if got.ndim == 1 and got.size == rows * cols and 1 in (rows, cols):
        got = got.reshape((rows, cols), order="F")
    return got


def render():
    all_cases = cases()
    names = [c[0] for c in all_cases]
    assert len(set(names)) == len(names), "case names repeat"
    lines = HEADER.rstrip("\n").split("\n") + ["format 1"]
    for name, function, nargout, args in all_cases:
        want = run_plain(function, nargout, args)
        got = run_module(function, nargout, args)
        lines.append(f"case {name} {function} {nargout}")
        for a in args:
            if a[0] == "text":
                lines.append(f"arg text {a[1]}")
            else:
                cls, value = a[1], a[2]
                lines += block(f"arg {cls} {value.shape[0]} {value.shape[1]}",
                               input_words(cls, value))
        for k, (rows, cols, values) in enumerate(want):
            g = module_output(got[k], rows, cols)
            if g.shape != (rows, cols):
                raise SystemExit(f"{name}: output {k + 1} is {g.shape}, the plain loop's "
                                 f"{(rows, cols)}")
            g = g.reshape(-1, order="F").tolist()
            if not same_bits(g, values):
                at = next(i for i in range(len(g)) if not same_bits([g[i]], [values[i]]))
                raise SystemExit(f"{name}: output {k + 1} element {at + 1} is {g[at]!r} from "
                                 f"the module, {values[at]!r} from the plain loop")
            lines += block(f"out {rows} {cols}", words(g))
        lines.append("end")
    lines.append(f"cases {len(all_cases)}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file and change nothing")
    parser.add_argument("--output", type=pathlib.Path, default=FILE)
    options = parser.parse_args()
    made = render()
    if options.check:
        if options.output.read_text(encoding="ascii") != made:
            print(f"{options.output} differs from what data/make_cases.py makes: the bits of a "
                  "case changed, or its cases did (regenerate it deliberately, with a NEWS entry)",
                  file=sys.stderr)
            return 1
        print(f"{options.output}: as data/make_cases.py makes it")
        return 0
    options.output.write_text(made, encoding="ascii", newline="\n")
    print(f"{options.output}: {made.count(chr(10) + 'case ')} cases, {len(made)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
