"""The stopped-early warning's advice, run as written on the caller's arrays,
gives the call on the times sorted with their weights."""
import re
import warnings

import numpy as np
import pytest

import spikefold

H = np.array([1.0, 2, 3, 4])
TIMES = np.array([12.0, 9, np.nan, 20, 11, 9])

# Worked by hand: the valid times sorted stably are 9, 9, 11, 12, 20, each
# with its own weight; 20 adds nothing to the window 10 .. 14.
CASES = [
    ("unweighted", None, [4, 7, 11, 5, 7]),
    ("one weight each", np.array([1.0, 2, 5, 3, 4, 10]), [24, 40, 57, 14, 19]),
    ("K columns", np.array([[1, 0.5], [2, -1], [5, 5], [3, 2], [4, 1], [10, 3]]),
     [[24, 4], [40, 7], [57, 10.5], [14, 4], [19, 5.5]]),
]


@pytest.mark.parametrize("what,weights,want", CASES, ids=[c[0] for c in CASES])
def test_the_advice_works_as_written(what, weights, want):
    args = (TIMES, H, [10, 14]) if weights is None else (TIMES, H, [10, 14], weights)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        spikefold.pulsesum(*args)
    assert len(caught) == 1 and caught[0].category is spikefold.StoppedEarlyWarning
    text = str(caught[0].message)
    advice = re.search(r"Spike times must ascend: pass (?:them sorted and the weights in their "
                       r"order, )?(.*?)\. The warning's", text)
    assert advice is not None, text
    names = {"np": np, "spinds": TIMES.copy(), "weights": None if weights is None else weights}
    code = advice.group(1)
    if weights is None:
        code = "spinds = " + code
    exec(code, names)
    again = ((names["spinds"], H, [10, 14]) if weights is None
             else (names["spinds"], H, [10, 14], names["weights"]))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        got = spikefold.pulsesum(*again)
    want = np.array(want, dtype=float).reshape(got.shape)
    assert got.tobytes() == want.tobytes()
