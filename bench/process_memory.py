"""A process tree and its peak memory, from /proc: shared by the benchmark
of an installation under Wine on the host (bench/wine_install.py) and the
largest-installer benchmark inside the emulated machine
(tests/product/bench_runner.py, which gets a copy of this file beside it)."""

import os


def descendants(pid):
    """pid and every process below it."""
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        try:
            for task in os.listdir("/proc/%d/task" % current):
                with open("/proc/%d/task/%s/children" % (current, task)) as f:
                    queue.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def status_peaks(pids):
    """The largest VmHWM (peak resident size) and VmPeak (peak virtual size),
    in KiB, among the processes; ones that have ended count 0."""
    hwm = vm = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        hwm = max(hwm, int(line.split()[1]))
                    elif line.startswith("VmPeak:"):
                        vm = max(vm, int(line.split()[1]))
        except OSError:
            pass
    return hwm, vm
