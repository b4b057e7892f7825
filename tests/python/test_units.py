"""pulsesum's spike times and window in samples: arrays with units (Neo's
SpikeTrain, quantities, Brian's quantities) refused with the recipe for
sample numbers, which runs as the docstring writes it; dimensionless
quantities read as their numbers; empty sequences read as no spikes.
Brian's quantities and NEURON's empty Vector are tried in the simulators'
child processes (test_simulators.py)."""

import numpy as np
import pytest

import spikefold

pq = pytest.importorskip("quantities", reason="Debian: python3-quantities")
neo = pytest.importorskip("neo", reason="Debian: python3-neo")

H = np.array([1.0, 2.0, 4.0])


def plain_loop(s, h, t0, t1):
    y = np.zeros(t1 - t0 + 1)
    for p in s:
        for q in range(len(h)):
            if t0 <= int(p) + q <= t1:
                y[int(p) + q - t0] += h[q]
    return y


def doc_text():
    return " ".join(spikefold.pulsesum.__doc__.split())


def doc_line(start):
    lines = [line.strip() for line in spikefold.pulsesum.__doc__.splitlines()]
    found = [line for line in lines if line.startswith(start)]
    assert len(found) == 1, found
    return found[0]


def spike_train():
    # Sample 0 at 50 ms, 10 kHz: 50.1 ms is sample 1, 100.3 ms sample 503.
    return neo.SpikeTrain([50.0, 50.1, 100.3, 250.0] * pq.ms, t_start=50 * pq.ms,
                          t_stop=1 * pq.s, sampling_rate=10 * pq.kHz)


WITH_UNITS = [
    ("neo_spike_train", "spinds", lambda: (spike_train(), H, [0, 2100])),
    ("quantities_ms", "spinds", lambda: (np.array([1.0, 2.0]) * pq.ms, H, [0, 3])),
    ("quantities_ratio", "spinds", lambda: (np.array([1.0, 2.0]) * pq.ms / pq.s, H, [0, 3])),
    ("window_in_seconds", "twin", lambda: ([1.0, 2.0], H, np.array([0.0, 0.5]) * pq.s)),
    ("window_of_a_train", "twin", lambda: ([1.0], H, [spike_train().t_start,
                                                      spike_train().t_stop])),
]


@pytest.mark.parametrize("name, arg, call", WITH_UNITS, ids=[c[0] for c in WITH_UNITS])
def test_units_are_refused_with_the_way_to_samples(name, arg, call):
    args = call()
    if name == "window_of_a_train":
        args = (args[0], args[1], pq.Quantity([args[2][0].magnitude, 1000.0], "ms"))
    with pytest.raises(spikefold.SpikefoldTypeError) as raised:
        spikefold.pulsesum(*args)
    assert raised.value.identifier == f"pulsesum:{arg}HasUnits"
    assert isinstance(raised.value, TypeError)
    message = str(raised.value)
    assert message.startswith(f"{arg} has units (")
    if arg == "spinds":
        assert "np.round(((train.times - t0) * fs).simplified.magnitude)" in message
        assert "np.round(spikes.t / defaultclock.dt)" in message
    else:
        assert "a window in seconds is a mistake" in message
        assert "np.round(((twin - t0) * fs).simplified.magnitude)" in message
        assert "np.round(twin / defaultclock.dt)" in message
    # Weights keep their place: the refusal comes first.
    with pytest.raises(spikefold.SpikefoldTypeError):
        spikefold.pulsesum(*args, weights=np.ones(np.size(args[0])))


def test_docstring_recipe_gives_the_sample_numbers_of_a_neo_train():
    train = spike_train()
    line = doc_line("s = np.round(((train.times - t0) * fs)")
    names = dict(np=np, train=train, t0=train.t_start, fs=train.sampling_rate)
    exec(line, names)
    s = names["s"]
    assert type(s) is np.ndarray
    assert s.tolist() == [0.0, 1.0, 503.0, 2000.0]
    y = spikefold.pulsesum(s, H, [0, 2100])
    assert np.array_equal(y, plain_loop(s, H, 0, 2100))
    # The train's times passed as they are: their numbers (ms) would be
    # the samples 50, 50, 100, 250.
    with pytest.raises(spikefold.SpikefoldTypeError):
        spikefold.pulsesum(train, H, [0, 2100])
    assert "``pulsesum:spindsHasUnits``" in spikefold.pulsesum.__doc__


def test_docstring_says_what_the_octave_help_says_of_a_window_in_seconds():
    text = doc_text()
    assert "A window in seconds is a mistake: with a sampling rate ``fs`` in Hz, pass " \
        "``np.round(np.array([start, stop]) * fs)``, and spike times ``np.round(ts * fs)``" in text
    with open(spikefold_help("pulsesum"), encoding="utf-8") as f:
        help_text = " ".join(line.lstrip("%").strip() for line in f if line.startswith("%"))
    assert "A window in seconds is a mistake" in help_text
    assert "pulsesum:spindsHasUnits" in help_text and "pulsesum:twinHasUnits" in help_text


def spikefold_help(name):
    import pathlib
    return pathlib.Path(__file__).resolve().parents[2] / "toolbox" / f"{name}.m"


DIMENSIONLESS = [
    ("quantities_dimensionless", lambda a: a * pq.dimensionless),
    ("quantities_simplified_ratio", lambda a: (a * pq.ms / pq.ms).simplified),
    ("quantities_samples_of_seconds", lambda a: (a * 1e-4 * pq.s * (10 * pq.kHz)).simplified),
]


@pytest.mark.parametrize("name, make", DIMENSIONLESS, ids=[c[0] for c in DIMENSIONLESS])
def test_dimensionless_quantities_are_read_as_their_numbers(name, make):
    times = np.array([3.0, 5.0, 6.0])
    s = make(times)
    assert np.allclose(np.asarray(s), times)
    want = spikefold.pulsesum(np.asarray(s), H, [2, 9])
    assert np.array_equal(spikefold.pulsesum(s, H, [2, 9]), want)
    assert np.array_equal(spikefold.pulsesum(times, H, make(np.array([2.0, 9.0]))),
                          spikefold.pulsesum(times, H, [2, 9]))


class EmptyVector:
    """An empty sequence NumPy cannot read, as NEURON's h.Vector() is."""

    def __len__(self):
        return 0

    def __getitem__(self, k):
        raise IndexError(k)

    def __array__(self, *args, **kwargs):
        raise TypeError("float() argument must be a string or a real number")


EMPTY = [
    ("list", lambda: []),
    ("tuple", lambda: ()),
    ("array", lambda: np.array([])),
    ("column", lambda: np.zeros((0, 1))),
    ("vector_numpy_cannot_read", EmptyVector),
    ("neo_train_of_no_spikes_as_samples",
     lambda: np.round(((neo.SpikeTrain([] * pq.s, t_stop=1 * pq.s).times - 0 * pq.s)
                       * (1 * pq.kHz)).simplified.magnitude)),
]


@pytest.mark.parametrize("name, make", EMPTY, ids=[c[0] for c in EMPTY])
def test_an_empty_sequence_is_a_train_of_no_spikes(name, make):
    y = spikefold.pulsesum(make(), H, [0, 4])
    assert y.shape == (5,) and np.array_equal(y, np.zeros(5))
    assert not np.signbit(y).any()
    y = spikefold.pulsesum(make(), H, [0, 4], np.zeros(0))
    assert np.array_equal(y, np.zeros(5))
    y = spikefold.pulsesum(make(), np.ones((3, 2)), [0, 4], np.zeros((0, 2)))
    assert y.shape == (5, 2) and np.array_equal(y, np.zeros((5, 2)))


def test_a_sized_object_with_elements_numpy_cannot_read_is_still_refused():
    class Broken(EmptyVector):
        def __len__(self):
            return 2

    with pytest.raises(spikefold.SpikefoldTypeError) as raised:
        spikefold.pulsesum(Broken(), H, [0, 4])
    assert raised.value.identifier == "pulsesum:spindsNotDouble"
