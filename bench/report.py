"""Prints the benchmark table: stage times in ms per size, peak resident sets, and the target ratios."""
import glob
import json
import os
import sys

out, startup = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else "")
runs = {}
for path in glob.glob(os.path.join(out, "*.json")):
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        continue
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"].split("/")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        runs[(name[0], name[1] if len(name) > 1 else "")] = (b["real_time"] * scale, b.get("peak_rss_mb"))

sizes = sorted({int(n) for (_, n) in runs if n.isdigit()})
stages = sorted({s for (s, _) in runs})
print("%-28s" % "stage (ms)" + "".join("%14d" % n for n in sizes))
for s in stages:
    cells = []
    for n in sizes:
        r = runs.get((s, str(n)))
        cells.append("%14s" % ("-" if r is None else ("%.1f" % r[0]) + ("" if r[1] is None else " %dM" % r[1])))
    print("%-28s" % s + "".join(cells))
for (s, n), (t, _) in sorted(runs.items()):
    if not n.isdigit():
        print("%-28s %s %.2f ms" % (s, n, t))

def t(s, n):
    r = runs.get((s, str(n)))
    return None if r is None else r[0]

print("\ntargets at 10^6 lines (ratio: lower is better)")
n = 1000000
rows = [
    ("conversion / (46 + 14 ms)", t("BM_Conversion", n), 60.0, 2.0),
    ("conversion / hand-written loop here", t("BM_Conversion", n), t("BM_HandWrittenParseClassify", n), 2.0),
    ("estimation ms", t("BM_Estimation", n), 1.0, 20.0),
    ("simulation / 42 ms", t("BM_Simulation", n), 42.0, 4.0),
    ("window load / setPlainText", t("BM_Load", n), t("BM_QtSetPlainText", n), 1.3),
    ("window convert / setPlainText", t("BM_Convert", n), t("BM_QtSetSymbolText", n), 1.3),
    ("window estimate / setPlainText", t("BM_Estimate", n), t("BM_QtSetSymbolText", n), 1.3),
    ("window trajectory / setPlainText", t("BM_Trajectory", n), t("BM_QtSetTrajectoryText", n), 1.3),
]
for label, a, b, limit in rows:
    if a is None or b is None:
        print("%-40s   not measured" % label)
        continue
    ratio = a / b
    print("%-40s %8.2f  (target <= %g) %s" % (label, ratio, limit, "met" if ratio <= limit else "NOT met"))
for (s, n), (ms, _) in sorted(runs.items()):
    if "Repaint" in s:
        print("%-40s %8.1f ms (target < 100) %s" % ("chart " + s, ms, "met" if ms < 100 else "NOT met"))
if startup:
    print("%-40s %8s ms (target < 300) %s" % ("start-up to a mapped window", startup,
                                            "met" if int(startup) < 300 else "NOT met"))
