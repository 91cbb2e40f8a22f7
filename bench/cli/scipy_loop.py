#!/usr/bin/python3
"""The numpy/scipy loop velmarisonde-fit is compared with: for each profile
listed in truth.csv (written by bench-cli-profiles) read the measurement file
and make one scipy.optimize.curve_fit of the right model from start values
near the truth. Prints one line per file (model, fitted parameters).

    scipy_loop.py <folder>
"""
import csv
import os
import sys

import numpy as np
from scipy.optimize import curve_fit
from scipy.special import fresnel


def single(x, i0, k1, x0, a):
    u = k1 * (x - x0)
    return i0 * np.sinc(u / np.pi) ** 2 + a


def double(x, i0, k1, x0, a, k2):
    return (single(x, i0, k1, x0, 0.0)) * np.cos(k2 * (x - x0)) ** 2 + a


def edge(side):
    def model(x, i0, e, w, a):
        s, c = fresnel(side * (x - e) / w)
        return i0 * 0.5 * ((c + 0.5) ** 2 + (s + 0.5) ** 2) + a
    return model


def main(folder):
    with open(os.path.join(folder, "truth.csv")) as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        data = np.loadtxt(os.path.join(folder, r["file"]), skiprows=1)
        x, y = data[:, 1], data[:, 2]
        i0, p2, p3, a, k2 = (float(r[k]) for k in ("I0", "p2", "p3", "A", "k2"))
        # Start values near the truth: a few per cent off, the centre or the
        # edge a little aside.
        if r["model"] == "single":
            f, p0 = single, [1.05 * i0, 1.02 * p2, p3 + 0.05, 1.1 * a]
        elif r["model"] == "double":
            f, p0 = double, [1.05 * i0, 1.02 * p2, p3 + 0.02, 1.1 * a, 1.005 * k2]
        else:
            f, p0 = edge(int(r["side"])), [1.05 * i0, p2 + 0.05, 1.02 * p3, 1.1 * a]
        # The straight edge takes more than the default 1000 calls of the
        # model (its Jacobian by differences) to meet the tolerances.
        p, _ = curve_fit(f, x, y, p0=p0, maxfev=10000)
        print(r["file"], r["model"], " ".join("%.10g" % v for v in p))


if __name__ == "__main__":
    main(sys.argv[1])
