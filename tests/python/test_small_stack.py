"""Every module completes on a thread with a 64 KiB stack, as on musl's
threads, a host's worker threads or a thread made after
threading.stack_size(64 * 1024): each way of summing there gives the bits
it gives on the main thread. The calls run in a child interpreter, so that
a stack overflow fails the test instead of ending pytest."""

import subprocess
import sys

CHILD = r"""
import sys, threading
import numpy as np
import spikefold

rng = np.random.default_rng()
dense = np.sort(rng.uniform(0, 20000, 20000))    # a spike every sample
sparse = np.sort(rng.uniform(0, 200000, 300))   # far fewer than one per 32 rows
h1 = rng.standard_normal((100, 1))
h10 = rng.standard_normal((100, 10))
long_h = rng.standard_normal((2000, 1))
w1 = rng.standard_normal((dense.size, 1))
w10 = rng.standard_normal((dense.size, 10))
ws = rng.standard_normal((sparse.size, 1))
signal = rng.standard_normal(20000)
channels = np.asfortranarray(rng.standard_normal((5000, 6)))
CASES = {
    "densify": lambda: spikefold.densify(rng_x, 7),
    "slidedot short kernel": lambda: spikefold.slidedot(signal, signal[:9]),
    "slidedot long kernel": lambda: spikefold.slidedot(signal, signal[:512]),
    "pulsesum tiles": lambda: spikefold.pulsesum(dense, h1, [0, 19999]),
    "pulsesum columns together": lambda: spikefold.pulsesum(dense, h10, [0, 19999]),
    "pulsesum blocks": lambda: spikefold.pulsesum(sparse, long_h, [0, 199999]),
    "pulsesum list order": lambda: spikefold.pulsesum(dense[::-1], h10, [0, 19999]),
    "weighted tiles": lambda: spikefold.pulsesum(dense, h1, [0, 19999], w1),
    "weighted columns together": lambda: spikefold.pulsesum(dense, h10, [0, 19999], w10),
    "weighted one weight, ten columns": lambda: spikefold.pulsesum(dense, h10, [0, 19999], w1),
    "weighted blocks": lambda: spikefold.pulsesum(sparse, long_h, [0, 199999], ws),
    "one waveform, ten weight columns": lambda: spikefold.pulsesum(dense, h1, [0, 19999], w10),
    "densify, C-ordered": lambda: spikefold.densify(np.ascontiguousarray(rng_x), 7),
    "slidedot full": lambda: spikefold.slidedot(signal, signal[:512], mode="full"),
    "slidedot channels in columns": lambda: spikefold.slidedot(channels, signal[:64], axis=0),
    "slidedot channels in rows": lambda: spikefold.slidedot(channels.T.copy(), signal[:64],
                                                            mode="same", axis=1),
}
rng_x = rng.standard_normal((3000, 5))

want = {name: call() for name, call in CASES.items()}
got = {}

def run():
    for name, call in CASES.items():
        print("calling", name, file=sys.stderr, flush=True)  # the last one shows a crash's case
        got[name] = call()

threading.stack_size(64 * 1024)
t = threading.Thread(target=run)
t.start()
t.join()
for name in CASES:
    a, b = got[name], want[name]
    same = a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))
    print(name, "same" if same else "DIFFERENT")
"""


def test_every_module_completes_on_a_64_kib_thread_with_its_bits():
    done = subprocess.run([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=600)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
    lines = done.stdout.strip().splitlines()
    assert len(lines) == 16, done.stdout
    assert all(line.endswith(" same") for line in lines), done.stdout
