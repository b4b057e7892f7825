"""Currents and conductances recorded by real simulators (Brian 2, NEURON),
rebuilt by one weighted pulsesum call with the lines of the docstring's
"From a simulator" section run as written, to within 1e-13 of the peak
(the simulators integrate numerically), and the indices people often
write instead shown to miss.

Each simulation runs in a child process of its own (this file run as a
script) with its temporary and cache folders in pytest's temporary folder,
so that nothing is written into the source tree or the home folder and no
simulator state outlives the test; the arrays come back in a .npz file."""

import importlib.util
import os
import re
import subprocess
import sys
from types import SimpleNamespace

import numpy as np
import pytest

import spikefold

TOLERANCE = 1e-13


SLOTS = [f"{edge}{slot}" for slot in ("start", "groups", "thresholds", "synapses", "resets", "end")
         for edge in ("before_", "", "after_")]


def brian_run(out):
    """Brian 2, fixed dt: 60 inputs onto 3 target neurons through synapses
    of their own weights (a pair repeated among them) onto an exponential
    current I and an alpha synapse's g, and through synapses with delays
    onto a current D; I and g recorded at every slot of the schedule, I by
    a monitor ten steps coarse, D at the start. Also what pulsesum makes of
    Brian's quantities."""
    from brian2 import (Network, NeuronGroup, Quantity, SpikeGeneratorGroup, SpikeMonitor,
                        StateMonitor, Synapses, defaultclock, ms, prefs, second)
    prefs.codegen.target = "numpy"
    prefs.logging.file_log = False
    prefs.logging.save_script = False
    dt, tau, tau_alpha, steps, inputs, targets = 1e-4, 5e-3, 2e-3, 600, 60, 3
    defaultclock.dt = dt * second
    rng = np.random.default_rng()
    # Up to one spike per input and step, as a Poisson group gives.
    cells, at = np.nonzero(rng.random((inputs, steps)) < 0.02)
    source = SpikeGeneratorGroup(inputs, cells, at * dt * second)
    target = NeuronGroup(targets, """dI/dt = -I / tau_syn : 1
                                     dg/dt = (x - g) / tau_alpha : 1
                                     dx/dt = -x / tau_alpha : 1
                                     dD/dt = -D / tau_syn : 1""", method="exact",
                         namespace={"tau_syn": tau * second, "tau_alpha": tau_alpha * second})
    synapses = Synapses(source, target, "w : 1", on_pre="I_post += w; x_post += w")
    pre = np.append(rng.integers(0, inputs, 100), [5, 5])
    post = np.append(rng.integers(0, targets, 100), [1, 1])
    synapses.connect(i=pre, j=post)
    synapses.w = rng.uniform(-1.0, 2.0, len(pre))
    delayed = Synapses(source, target, "w : 1", on_pre="D_post += w")
    delayed.connect(p=0.3)
    delayed.w = rng.uniform(-1.0, 2.0, len(delayed))
    delayed.delay = rng.uniform(0, 3e-3, len(delayed)) * second
    spikes = SpikeMonitor(source)
    monitors = [StateMonitor(target, ("I", "g"), record=True, when=slot) for slot in SLOTS]
    coarse = StateMonitor(target, "I", record=True, dt=1 * ms)
    at_start = StateMonitor(target, "D", record=True)
    Network(source, target, synapses, delayed, spikes, coarse, at_start,
            *monitors).run(steps * dt * second)
    h = np.ones(3)
    refused = {}
    for name, args in (("spinds", (spikes.t, h, [0, 10])), ("twin", ([1.0], h, [0, 10] * ms))):
        try:
            spikefold.pulsesum(*args)
        except spikefold.SpikefoldTypeError as error:
            refused[name] = np.array([error.identifier, str(error)])
    samples = np.round(spikes.t / defaultclock.dt)
    np.savez(out, dt=dt, tau=tau, tau_alpha=tau_alpha, t=np.asarray(spikes.t_),
             i=np.asarray(spikes.i), sources=inputs, targets=targets,
             S_i=synapses.i[:], S_j=synapses.j[:], S_w=synapses.w[:],
             D_i=delayed.i[:], D_j=delayed.j[:], D_w=delayed.w[:], D_delay=delayed.delay_[:],
             D=at_start.D[:].T, coarse=coarse.I[:].T, coarse_t=coarse.t_, monitor_dt=1e-3,
             samples_type=np.array(type(samples).__name__), samples=samples,
             dimensionless=spikefold.pulsesum(Quantity([3.0, 5.0]), h, Quantity([2.0, 9.0])),
             **{"refused_" + k: v for k, v in refused.items()},
             **{slot + "_I": m.I[:].T for slot, m in zip(SLOTS, monitors)},
             **{slot + "_g": m.g[:].T for slot, m in zip(SLOTS, monitors)},
             **{slot + "_t": m.t_ for slot, m in zip(SLOTS, monitors)})


def neuron_run(out):
    """NEURON, fixed step: 40 NetStims, each through a NetCon of its own
    weight and delay onto an ExpSyn and onto an Exp2Syn; half of the
    trains fall on exact half steps (t_e + d = (k + 1/2) dt as written)."""
    from neuron import h as hoc
    hoc.load_file("stdrun.hoc")
    dt, tau, tau1, tau2, tstop = 0.025, 2.0, 0.5, 3.0, 60.0
    hoc.dt = dt
    hoc.steps_per_ms = 1 / dt
    hoc.cvode_active(0)
    soma = hoc.Section(name="soma")
    exp_syn = hoc.ExpSyn(soma(0.5))
    exp_syn.tau = tau
    exp2_syn = hoc.Exp2Syn(soma(0.5))
    exp2_syn.tau1, exp2_syn.tau2 = tau1, tau2
    rng = np.random.default_rng(11)
    keep, trains = [], []
    for k in range(40):
        stim = hoc.NetStim()
        stim.noise, stim.number = 0, 1e9
        delays = rng.choice([0.0, 0.0125, 0.5, 1.3, 2.0125], 2)
        if k % 2:
            stim.start = (rng.integers(0, 200) + 0.5) * dt - delays[0]
            stim.interval = (rng.integers(20, 100) + 0.5) * dt
        else:
            stim.start, stim.interval = rng.uniform(0, 5), rng.uniform(0.5, 2.5)
        times = hoc.Vector()
        for syn, delay in zip((exp_syn, exp2_syn), delays):
            con = hoc.NetCon(stim, syn)
            con.weight[0], con.delay = rng.uniform(1e-4, 2e-3), delay
            trains.append((syn is exp_syn, times, con.weight[0], delay))
            keep.append(con)
        con.record(times)  # one vector per source: its events' times
        keep += [stim, times]
    t = hoc.Vector().record(hoc._ref_t)
    g1 = hoc.Vector().record(exp_syn._ref_g)
    g2 = hoc.Vector().record(exp2_syn._ref_g)
    hoc.finitialize(-65)
    hoc.continuerun(tstop)
    arrays = {}
    for name, first in (("exp", True), ("exp2", False)):
        mine = [(np.array(times.to_python()), w, d) for f, times, w, d in trains if f == first]
        arrays[name + "_te"] = np.concatenate([te for te, _, _ in mine])
        arrays[name + "_w"] = np.concatenate([np.full(len(te), w) for te, w, _ in mine])
        arrays[name + "_d"] = np.concatenate([np.full(len(te), d) for te, _, d in mine])
    np.savez(out, dt=dt, tau=tau, tau1=tau1, tau2=tau2, t=np.array(t.to_python()),
             g1=np.array(g1.to_python()), g2=np.array(g2.to_python()), **arrays)


NEURON_STEPS = [(0.1, 0), (0.1, 2), (0.025, 0), (0.025, 2), (0.01, 0), (0.01, 2)]


def neuron_fan_out_run(out):
    """NEURON, fixed step, at each dt and secondorder of NEURON_STEPS: a
    passive soma with two ExpSyns and two Exp2Syns of their own reversal
    potentials, 8 NetStims each through two NetCons (fan-out) onto two of
    them; run once with a record of each NetCon, and again with one record
    per source (the same run, its events the same). Also what pulsesum
    makes of an empty h.Vector()."""
    from neuron import h as hoc
    hoc.load_file("stdrun.hoc")
    rng = np.random.default_rng()
    arrays = {"empty": spikefold.pulsesum(hoc.Vector(), np.ones(3), [0, 4])}
    for dt, order in NEURON_STEPS:
        hoc.dt, hoc.steps_per_ms, hoc.secondorder = dt, 1 / dt, order
        hoc.cvode_active(0)
        soma = hoc.Section(name="soma")
        soma.L = soma.diam = 10
        soma.insert("pas")
        soma.g_pas, soma.e_pas = 1e-3, -65
        syns = []
        for kind, e in (("ExpSyn", 0.0), ("ExpSyn", -80.0), ("Exp2Syn", 0.0), ("Exp2Syn", -75.0)):
            syn = getattr(hoc, kind)(soma(0.5))
            syn.e = e
            if kind == "ExpSyn":
                syn.tau = 2.0
            else:
                syn.tau1, syn.tau2 = 0.5, 3.0
            syns.append(syn)
        keep, cons, stims = [], [], []
        for k in range(8):
            stim = hoc.NetStim()
            stim.noise, stim.number = 0, 1e9
            stim.start, stim.interval = rng.uniform(0.1, 5), rng.uniform(1, 5)
            # Each synapse is the first target of two sources, the second of two.
            for target in (k % 4, (k + 1 + k // 4) % 4):
                con = hoc.NetCon(stim, syns[target])
                con.weight[0], con.delay = rng.uniform(1e-3, 5e-3), rng.choice([0.0, 0.5, 1.3])
                own = hoc.Vector()
                con.record(own)
                cons.append((target, con.weight[0], con.delay, len(stims), own))
                keep.append(con)
            stims.append(stim)
        t = hoc.Vector().record(hoc._ref_t)
        v = hoc.Vector().record(soma(0.5)._ref_v)
        g = [hoc.Vector().record(syn._ref_g) for syn in syns]
        i = [hoc.Vector().record(syn._ref_i) for syn in syns]
        hoc.finitialize(-65)
        hoc.continuerun(40.0)
        own = [np.array(c[4].to_python()) for c in cons]
        first_g = [np.array(x.to_python()) for x in g]
        per_source = []
        for stim in stims:
            times = hoc.Vector()
            rec = hoc.NetCon(stim, None)
            rec.record(times)
            per_source.append(times)
            keep.append(rec)
        hoc.finitialize(-65)
        hoc.continuerun(40.0)
        key = f"{dt}_{order}_"
        arrays.update({key + "t": np.array(t.to_python()), key + "v": np.array(v.to_python())})
        for k, syn in enumerate(syns):
            assert np.array_equal(first_g[k], np.array(g[k].to_python()))
            mine = [c for c in cons if c[0] == k]
            for name, trains in (("", [np.array(per_source[c[3]].to_python()) for c in mine]),
                                 ("own_", [own[cons.index(c)] for c in mine])):
                arrays[f"{key}{name}te{k}"] = np.concatenate(trains)
                arrays[f"{key}{name}w{k}"] = np.concatenate(
                    [np.full(len(x), c[1]) for x, c in zip(trains, mine)])
                arrays[f"{key}{name}d{k}"] = np.concatenate(
                    [np.full(len(x), c[2]) for x, c in zip(trains, mine)])
            arrays[f"{key}g{k}"] = np.array(g[k].to_python())
            arrays[f"{key}i{k}"] = np.array(i[k].to_python())
            arrays[f"{key}e{k}"] = syn.e
        del soma, syns, keep, cons, stims, t, v, g, i, per_source
    np.savez(out, **arrays)


def simulate(name, module, tmp_path):
    """The arrays of one simulator's run in a child process."""
    if importlib.util.find_spec(module) is None:
        pytest.skip(f"{module} is not installed (Debian: python3-brian, python3-neuron)")
    out = tmp_path / f"{name}.npz"
    # The child runs elsewhere: the folders of PYTHONPATH made absolute.
    folders = os.environ.get("PYTHONPATH", "").split(os.pathsep)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(os.path.abspath(p) for p in folders if p),
               TMPDIR=str(tmp_path), MPLCONFIGDIR=str(tmp_path / "mpl"),
               XDG_CACHE_HOME=str(tmp_path / "cache"), NEURON_MODULE_OPTIONS="-nogui")
    done = subprocess.run([sys.executable, os.path.abspath(__file__), name, str(out)],
                          cwd=tmp_path, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=600)
    assert done.returncode == 0, done.stdout
    return dict(np.load(out))


def relative_error(y, want):
    return np.max(np.abs(y - want)) / np.max(np.abs(want))


def doc_lines(start, count=1):
    """The line of pulsesum's docstring that starts with START (indentation
    left out) and the COUNT - 1 lines after it, as code to run."""
    lines = [line.strip() for line in spikefold.pulsesum.__doc__.splitlines()]
    at = [k for k, line in enumerate(lines) if line.startswith(start)]
    assert len(at) == 1, (start, at)
    return "\n".join(lines[at[0]:at[0] + count])


def in_doc(text):
    """Whether pulsesum's docstring holds TEXT, line breaks read as spaces."""
    return text in " ".join(spikefold.pulsesum.__doc__.split())


def run_doc(code, **names):
    """The names CODE leaves, run with NAMES, numpy and spikefold."""
    names.update(np=np, spikefold=spikefold)
    exec(code, names)
    return names


@pytest.fixture(scope="module")
def brian(tmp_path_factory):
    return simulate("brian", "brian2", tmp_path_factory.mktemp("brian"))


@pytest.fixture(scope="module")
def neuron(tmp_path_factory):
    return simulate("neuron", "neuron", tmp_path_factory.mktemp("neuron"))


def brian_given(sim, n):
    """The names the docstring's Brian lines read, from the recording."""
    return dict(spikes=SimpleNamespace(t_=sim["t"], i=sim["i"]),
                defaultclock=SimpleNamespace(dt_=sim["dt"]), tau=sim["tau"], dt=sim["dt"],
                source=range(int(sim["sources"])), target=range(int(sim["targets"])), n=n,
                S=SimpleNamespace(i=sim["S_i"], j=sim["S_j"], w=sim["S_w"]))


def brian_table():
    """{slot: (s of I, h of I, s of g)}: the rows of the docstring's table."""
    lines = [line.strip() for line in spikefold.pulsesum.__doc__.splitlines()]
    start = lines.index("when                s (I)                   h     s (g, h = ha)")
    rows = {}
    for line in lines[start + 2:]:
        if line.startswith("==="):
            break
        slot, s_current, h, s_alpha = re.split(r"\s{2,}", line)
        rows[slot] = (s_current, h, s_alpha)
    return rows


BRIAN_WAVEFORM = "L = int(np.ceil(40 * tau / dt)); h = np.exp("
BRIAN_TIMES = "t, dt = spikes.t_, defaultclock.dt_"
BRIAN_WEIGHTS = "W = np.zeros((len(source), len(target))); np.add.at(W, (S.i[:], S.j[:]), S.w[:])"
BRIAN_CALL = "y = spikefold.pulsesum(s, h, [0, n - 1], W[spikes.i])"


def brian_current(sim, slot, s_line, kernel, n):
    code = "\n".join((doc_lines(BRIAN_WAVEFORM), doc_lines("h1 = np.exp("), BRIAN_TIMES,
                      doc_lines(BRIAN_WEIGHTS), "s = " + s_line, f"h = {kernel}", BRIAN_CALL))
    return run_doc(code, **brian_given(sim, n))


def brian_alpha(sim, s_line, n):
    given = brian_given(sim, n)
    given["tau"] = sim["tau_alpha"]
    code = "\n".join((doc_lines(BRIAN_WAVEFORM), "q = np.arange(L)", doc_lines("ha = q * dt"),
                      BRIAN_TIMES, doc_lines(BRIAN_WEIGHTS), "s = " + s_line, "h = ha",
                      BRIAN_CALL))
    return run_doc(code, **given)


def test_brian_table_has_every_slot():
    assert list(brian_table()) == SLOTS
    assert in_doc("``np.fix(t / dt)``") and in_doc("give the monitor ``order=1``")


@pytest.mark.parametrize("slot", SLOTS)
def test_brian_slot_rows_rebuild_every_target(brian, slot):
    s_current, kernel, s_alpha = brian_table()[slot]
    current, alpha = brian[slot + "_I"], brian[slot + "_g"]
    n = current.shape[0]
    assert current.shape[1] == 3
    assert np.array_equal(np.round(brian[slot + "_t"] / brian["dt"]), np.arange(n))
    assert relative_error(brian_current(brian, slot, s_current, kernel, n)["y"],
                          current) <= TOLERANCE
    assert relative_error(brian_alpha(brian, s_alpha, n)["y"], alpha) <= TOLERANCE
    # Every other row's rule misses, and so does fix(t/dt).
    others = {rule for rule in brian_table().values() if rule[:2] != (s_current, kernel)}
    for other_s, other_kernel, _ in others:
        y = brian_current(brian, slot, other_s, other_kernel, n)["y"]
        assert relative_error(y, current) > 1e-2, (other_s, other_kernel)
    y = brian_current(brian, slot, s_current.replace("np.round", "np.fix"), kernel, n)["y"]
    assert relative_error(y, current) > 1e-3
    other_alpha = "np.round(t / dt)" if s_alpha.endswith("+ 1") else "np.round(t / dt) + 1"
    assert relative_error(brian_alpha(brian, other_alpha, n)["y"], alpha) > 1e-3


def test_brian_weights_of_repeated_pairs_are_added(brian):
    # The recording's synapses hold a pair twice: np.add.at adds both,
    # fancy assignment keeps one.
    pairs = list(zip(brian["S_i"], brian["S_j"]))
    assert len(set(pairs)) < len(pairs)
    current, n = brian["start_I"], brian["start_I"].shape[0]
    line = brian_table()["start"][0]
    got = brian_current(brian, "start", line, "h", n)
    assert relative_error(got["y"], current) <= TOLERANCE
    W = np.zeros_like(got["W"])
    W[brian["S_i"], brian["S_j"]] = brian["S_w"]
    assert not np.array_equal(W, got["W"])
    kept = spikefold.pulsesum(got["s"], got["h"], [0, n - 1], W[brian["i"]])
    assert relative_error(kept, current) > 1e-3


def test_brian_coarse_monitor_rebuilt_on_the_clock(brian):
    coarse, n = brian["coarse"], brian["coarse"].shape[0]
    m = 10
    assert np.allclose(brian["coarse_t"], np.arange(n) * m * brian["dt"])
    given = brian_given(brian, n)
    given["monitor_dt"] = brian["monitor_dt"]
    code = "\n".join((doc_lines(BRIAN_WAVEFORM), BRIAN_TIMES, doc_lines(BRIAN_WEIGHTS),
                      "s = " + brian_table()["start"][0], doc_lines("m = int(np.round(monitor_dt"),
                      doc_lines("y = spikefold.pulsesum(s, h, [0, m * (n - 1)]")))
    got = run_doc(code, **given)
    assert got["m"] == m
    assert relative_error(got["y"], coarse) <= TOLERANCE
    # The naive recipe: the monitor's dt in place of the clock's.
    given.update(dt=brian["monitor_dt"], defaultclock=SimpleNamespace(dt_=brian["monitor_dt"]))
    naive = run_doc("\n".join((doc_lines(BRIAN_WAVEFORM), BRIAN_TIMES, doc_lines(BRIAN_WEIGHTS),
                               "s = " + brian_table()["start"][0], BRIAN_CALL)), **given)
    assert relative_error(naive["y"], coarse) > 1e-2


def test_brian_delays_one_event_per_spike_and_synapse(brian):
    current, n = brian["D"], brian["D"].shape[0]
    given = brian_given(brian, n)
    given["S"] = SimpleNamespace(i=brian["D_i"], j=brian["D_j"], w=brian["D_w"],
                                 delay_=brian["D_delay"])
    events = doc_lines("si, sj, sw, sd = S.i[:], S.j[:], S.w[:], S.delay_[:]", 9)
    code = "\n".join((doc_lines(BRIAN_WAVEFORM), BRIAN_TIMES, events))
    got = run_doc(code, **given)
    assert len(got["se"]) == sum(np.count_nonzero(brian["D_i"] == i) for i in brian["i"])
    assert relative_error(got["y"], current) <= TOLERANCE
    # The delays left out: one event per spike at its own step.
    code = "\n".join((doc_lines(BRIAN_WAVEFORM), BRIAN_TIMES, doc_lines(BRIAN_WEIGHTS),
                      "s = " + brian_table()["start"][0], BRIAN_CALL))
    assert relative_error(run_doc(code, **given)["y"], current) > 1e-2


def test_brian_quantities_refused_and_samples_taken(brian):
    for name in ("spinds", "twin"):
        identifier, message = brian["refused_" + name]
        assert identifier == f"pulsesum:{name}HasUnits"
        assert "defaultclock.dt" in message
    # spikes.t / defaultclock.dt: numbers without units, read as they are.
    assert str(brian["samples_type"]) == "ndarray"
    assert np.array_equal(brian["samples"], np.round(brian["t"] / brian["dt"]))
    assert np.array_equal(brian["dimensionless"], spikefold.pulsesum([3.0, 5.0], np.ones(3),
                                                                     [2, 9]))


def neuron_names(sim, name):
    return dict(te=sim[name + "_te"], d=sim[name + "_d"], w=sim[name + "_w"], trec=sim["t"],
                dt=sim["dt"], n=len(sim["t"]))


NEURON_INDICES = "s = np.searchsorted(trec + dt / 2, te + d) + 1"
EXPSYN_G = "h = np.exp(-np.arange(1, L + 1) * dt / tau)"
ROUNDED = "np.floor((te + d) / dt + 0.5) + 1"


def test_neuron_expsyn_conductance_in_one_weighted_call(neuron):
    # g is ExpSyn's state: its sample k + 1 holds one step of decay already.
    g, names = neuron["g1"], neuron_names(neuron, "exp")
    assert in_doc(f"``{EXPSYN_G}``") and in_doc(f"``{ROUNDED}``")
    code = "\n".join((doc_lines("L = int(np.ceil(40 * tau / dt)); h = np.exp("), EXPSYN_G,
                      doc_lines(NEURON_INDICES, 3)))
    got = run_doc(code, tau=neuron["tau"], **names)
    assert relative_error(got["y"], g) <= TOLERANCE
    # Rounding (t_e + d)/dt misplaces the events on exact half steps.
    wrong = run_doc(code.replace(NEURON_INDICES, "s = " + ROUNDED), tau=neuron["tau"], **names)
    assert np.count_nonzero(wrong["s"] != got["s"]) > 0
    assert relative_error(wrong["y"], g) > 1e-3


def test_neuron_exp2syn_conductance_in_one_weighted_call(neuron):
    # Exp2Syn's g = B - A, set before the step's update: 0 at sample k + 1.
    g, names = neuron["g2"], neuron_names(neuron, "exp2")
    names.update(tau1=neuron["tau1"], tau2=neuron["tau2"],
                 L=int(np.ceil(40 * neuron["tau2"] / neuron["dt"])))
    code = "\n".join((doc_lines("q = np.arange(L); tp = ", 3), doc_lines(NEURON_INDICES, 3)))
    got = run_doc(code, **names)
    assert got["h"][0] == 0
    assert relative_error(got["y"], g) <= TOLERANCE
    # A sample early: what many would take for the delivery's own sample.
    early = run_doc(code.replace(NEURON_INDICES, NEURON_INDICES[:-len(" + 1")]), **names)
    assert relative_error(early["y"], g) > 1e-3


@pytest.fixture(scope="module")
def neuron_fan_out(tmp_path_factory):
    return simulate("neuron_fan_out", "neuron", tmp_path_factory.mktemp("neuron_fan_out"))


def fan_out_names(sim, dt, order, k, own=""):
    key = f"{dt}_{order}_"
    tau1, tau2, tau = 0.5, 3.0, 2.0
    return dict(te=sim[f"{key}{own}te{k}"], d=sim[f"{key}{own}d{k}"], w=sim[f"{key}{own}w{k}"],
                trec=sim[key + "t"], v=sim[key + "v"], e=float(sim[f"{key}e{k}"]), dt=dt,
                n=len(sim[key + "t"]), tau=tau, tau1=tau1, tau2=tau2,
                L=int(np.ceil(40 * (tau if k < 2 else tau2) / dt)))


def fan_out_code(k, g_of_state):
    """The docstring's lines for synapse k (0, 1 ExpSyn, 2, 3 Exp2Syn): its
    g (ExpSyn's state a step further where g_of_state) and its i."""
    if k >= 2:
        waveform = doc_lines("q = np.arange(L); tp = ", 3)
    elif g_of_state:
        waveform = EXPSYN_G
    else:
        waveform = doc_lines("L = int(np.ceil(40 * tau / dt)); h = np.exp(")
    return "\n".join((waveform, doc_lines(NEURON_INDICES, 3)))


NEURON_I = "vprev = np.concatenate([v[:1], v[:-1]])"


@pytest.mark.parametrize("dt, order", NEURON_STEPS, ids=[f"dt{dt}-secondorder{o}"
                                                         for dt, o in NEURON_STEPS])
def test_neuron_fan_out_conductance_and_current(neuron_fan_out, dt, order):
    sim = neuron_fan_out
    assert in_doc("``h.NetCon(sec(0.5)._ref_v, None, sec=sec)``")
    assert doc_lines("times = h.Vector(); rec = h.NetCon(source, None); rec.record(times)")
    for k in range(4):
        names = fan_out_names(sim, dt, order, k)
        g, i = sim[f"{dt}_{order}_g{k}"], sim[f"{dt}_{order}_i{k}"]
        got = run_doc(fan_out_code(k, True), **names)
        assert relative_error(got["y"], g) <= TOLERANCE, k
        # A record of each NetCon: the first of each source's two records
        # nothing, and its events are lost.
        own = fan_out_names(sim, dt, order, k, "own_")
        assert len(own["te"]) < len(names["te"])
        wrong = run_doc(fan_out_code(k, True), **own)
        assert relative_error(wrong["y"], g) > 0.1, k
        # i = g (set before the update) times the v of the step's start.
        code = fan_out_code(k, False) + "\n" + doc_lines(NEURON_I, 2)
        got = run_doc(code, **names)
        assert relative_error(got["i"], i) <= TOLERANCE, k
        # The v of the same sample, as many would take it.
        same = run_doc(code.replace(NEURON_I, "vprev = v"), **names)
        assert relative_error(same["i"], i) > 1e-3, k


def test_neuron_empty_vector_is_no_spikes(neuron_fan_out):
    assert np.array_equal(neuron_fan_out["empty"], np.zeros(5))


if __name__ == "__main__":
    {"brian": brian_run, "neuron": neuron_run, "neuron_fan_out": neuron_fan_out_run}[sys.argv[1]](sys.argv[2])
