"""Prints the benchmark table: the median of each stage's repetitions in ms per size, peak resident sets,
and the targets. Every ratio divides two figures of the same run doing the same work."""
import glob
import json
import os
import sys

out, startup = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else "")
times, samples, peaks, counters = {}, {}, {}, {}
for path in glob.glob(os.path.join(out, "*.json")):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        continue
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"]).split("/")
        key = (name[0], name[1] if len(name) > 1 and name[1].isdigit() else "")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                times[key] = b["real_time"] * scale
            continue
        samples.setdefault(key, []).append(b["real_time"] * scale)
        if "peak_rss_mb" in b:
            peaks[key] = max(peaks.get(key, 0), b["peak_rss_mb"])
        if "worst_wait_ms" in b:
            counters[key] = max(counters.get(key, 0), b["worst_wait_ms"])
for key, values in samples.items():
    if key not in times:
        values = sorted(values)
        times[key] = values[len(values) // 2]

sizes = sorted({int(n) for (_, n) in times if n})
stages = sorted({s for (s, n) in times if n})
print("%-28s" % "stage (ms, median)" + "".join("%16d" % n for n in sizes))
for s in stages:
    cells = []
    for n in sizes:
        t = times.get((s, str(n)))
        p = peaks.get((s, str(n)))
        cells.append("%16s" % ("-" if t is None else ("%.1f" % t) + ("" if p is None else " %dM" % p)))
    print("%-28s" % s + "".join(cells))
for (s, n), t in sorted(times.items()):
    if not n:
        print("%-28s %.2f ms" % (s, t))
for (s, n), w in sorted(counters.items()):
    print("%-28s %s: longest wait for input %.0f ms" % (s, n, w))


def t(s, n):
    return times.get((s, str(n)))


def verdict(ok):
    return "met" if ok else "NOT met"


print("\nratios to the same work done by hand in this run (lower is better)")
for n in sizes:
    for label, a, b, limit in [
        ("conversion / hand-written loop", "BM_Conversion", "BM_HandWrittenParseClassify", 2.0),
        ("estimation / hand-written count", "BM_Estimation", "BM_HandWrittenCount", 2.0),
        ("simulation / hand-written walk", "BM_Simulation", "BM_HandWrittenWalk", 2.0),
        ("window load / by hand", "BM_Load", "BM_LoadByHand", 1.3),
        ("window convert / by hand", "BM_Convert", "BM_ConvertByHand", 1.3),
        ("window estimate / by hand", "BM_Estimate", "BM_EstimateByHand", 1.3),
        ("window trajectory / by hand", "BM_Trajectory", "BM_TrajectoryByHand", 1.3),
    ]:
        x, y = t(a, n), t(b, n)
        if x is None or y is None:
            continue
        print("%-10d %-36s %6.2f  (target <= %g) %s" % (n, label, x / y, limit, verdict(x / y <= limit)))

print("\nabsolute targets")
rows = [
    (1000000, "load", t("BM_Load", 1000000), 300),
    (1000000, "convert", t("BM_Convert", 1000000), 300),
    (1000000, "estimate", t("BM_Estimate", 1000000), 50),
    (1000000, "trajectory with listing, line, windows", t("BM_Trajectory", 1000000), 400),
    (1000000, "whole flow", t("BM_WholeFlow", 1000000), 1500),
    (10000000, "whole flow", t("BM_WholeFlow", 10000000), 15000),
]
for n, label, value, limit in rows:
    if value is not None:
        print("%-10d %-40s %9.1f ms (target < %d) %s" % (n, label, value, limit, verdict(value < limit)))
for n, limit in [(1000000, 250), (10000000, 2000)]:
    p = peaks.get(("BM_WholeFlow", str(n)))
    if p is not None:
        print("%-10d %-40s %9.0f MB (target < %d) %s" % (n, "whole flow peak resident", p, limit, verdict(p < limit)))
w = counters.get(("BM_InputWaitAfterCommands", "10000000"))
if w is not None:
    print("%-10d %-40s %9.0f ms (target < 100) %s" % (10000000, "longest wait for input after commands", w,
                                                      verdict(w < 100)))
for (s, n), ms in sorted(times.items()):
    if "Repaint" in s:
        print("%-40s %8.1f ms (target < 100) %s" % ("chart " + s, ms, verdict(ms < 100)))
if startup:
    print("%-40s %8s ms (target < 250) %s" % ("start-up to a mapped window", startup, verdict(float(startup) < 250)))
