#!/usr/bin/env python3
"""Reference model of the tape machines' magnetic hysteresis (Jiles-Atherton).

One channel of tape magnetisation M under a field H, with the Langevin function
as the anhysteretic curve, integrated one sample at a time by second- or
fourth-order Runge-Kutta or by Newton-Raphson iteration on the trapezoidal rule.
It is the plain textbook form we started from and keeps three textbook choices
that the plug-in's C++ model later moved away from:

  * the trapezoidal half step is T / 2 (the plug-in uses T / 1.9, which was
    tuned by ear);
  * Q counts as near zero, where L(Q) and L'(Q) switch to their Taylor forms,
    below 1e-4 (the plug-in uses 1e-3);
  * a field derivative of exactly zero counts as falling (the plug-in counts it
    as rising).

Pure Python with the standard library only, so it runs with any python3:

    python3 hysteresis.py [--solver nr4] [--frequency 100] [--amplitude 1]

prints sample index, field H and magnetisation M for one period of a test sine
after a settling period.
"""

import argparse
import math

NEAR_ZERO = 1.0e-4


class JilesAtherton:
    """One channel of the hysteresis model at one sample rate."""

    def __init__(self, sample_rate=48000.0):
        self.alpha = 1.6e-3
        self.set_sample_rate(sample_rate)
        self.set_parameters(0.5, 0.5, 0.5)
        self.m_n1 = 0.0
        self.h_n1 = 0.0
        self.hd_n1 = 0.0

    def set_sample_rate(self, sample_rate):
        self.T = 1.0 / sample_rate
        self.T_2 = self.T / 2.0

    def set_parameters(self, drive, width, saturation):
        self.M_s = (1.0 - saturation) * 1.5 + 0.5
        self.a = self.M_s / (drive * 6.0 + 0.01)
        self.c = math.sqrt(1.0 - width) - 0.01
        self.k = 0.47875
        self.upper_limit = 20.0

    # --- the model ---------------------------------------------------------

    @staticmethod
    def langevin(q, coth_q):
        return q / 3.0 if abs(q) < NEAR_ZERO else coth_q - 1.0 / q

    @staticmethod
    def langevin_d(q, coth_q):
        return 1.0 / 3.0 if abs(q) < NEAR_ZERO else 1.0 / (q * q) - coth_q * coth_q + 1.0

    @staticmethod
    def langevin_d2(q, coth_q):
        if abs(q) < NEAR_ZERO:
            return -2.0 * q / 15.0
        return 2.0 * coth_q * (coth_q * coth_q - 1.0) - 2.0 / (q * q * q)

    def derivative(self, m, h, h_d):
        """dM/dt, keeping the intermediates that the Newton-Raphson step reuses."""
        q = (self.alpha * m + h) / self.a
        coth_q = 1.0 / math.tanh(q) if q != 0.0 else math.inf
        m_diff = self.M_s * self.langevin(q, coth_q) - m
        delta = 1.0 if h_d > 0.0 else -1.0
        delta_m = 1.0 if (m_diff > 0.0) == (delta > 0.0) and m_diff != 0.0 else 0.0
        l_d = self.langevin_d(q, coth_q)

        ms_over_a = self.M_s / self.a
        weight = (1.0 - self.c) * delta_m
        divisor = (1.0 - self.c) * delta * self.k - self.alpha * m_diff
        irreversible = weight * m_diff / divisor
        reversible = self.c * ms_over_a * l_d
        denominator = 1.0 - self.c * ms_over_a * self.alpha * l_d

        self.cache = (q, coth_q, m_diff, l_d, weight, divisor, denominator)
        return (reversible + irreversible) * h_d / denominator

    # --- solvers -----------------------------------------------------------

    def rk2(self, h, h_d):
        k1 = self.T * self.derivative(self.m_n1, self.h_n1, self.hd_n1)
        return self.m_n1 + self.T * self.derivative(self.m_n1 + k1 * 0.5, (h + self.h_n1) * 0.5,
                                                    (h_d + self.hd_n1) * 0.5)

    def rk4(self, h, h_d):
        h_m = (self.h_n1 + h) * 0.5
        hd_m = (self.hd_n1 + h_d) * 0.5
        k1 = self.T * self.derivative(self.m_n1, self.h_n1, self.hd_n1)
        k2 = self.T * self.derivative(self.m_n1 + k1 * 0.5, h_m, hd_m)
        k3 = self.T * self.derivative(self.m_n1 + k2 * 0.5, h_m, hd_m)
        k4 = self.T * self.derivative(self.m_n1 + k3, h, h_d)
        return self.m_n1 + k1 / 6.0 + k2 / 3.0 + k3 / 3.0 + k4 / 6.0

    def newton_raphson(self, h, h_d, iterations):
        f_prev = self.derivative(self.m_n1, self.h_n1, self.hd_n1)
        m = self.m_n1
        ms_over_a = self.M_s / self.a
        for _ in range(iterations):
            f_cur = self.derivative(m, h, h_d)
            q, coth_q, m_diff, l_d, weight, divisor, denominator = self.cache
            l_d2 = self.langevin_d2(q, coth_q)
            m_diff2 = ms_over_a * self.alpha * l_d - 1.0
            d_irr = weight * (m_diff2 / divisor + (m_diff * self.alpha * m_diff2) / (divisor * divisor))
            c_ms_alpha_over_a2 = self.c * ms_over_a * self.alpha / self.a
            jacobian = ((c_ms_alpha_over_a2 * l_d2 + d_irr) * h_d) / denominator \
                + (l_d2 * c_ms_alpha_over_a2 * self.alpha * f_cur) / denominator
            m -= ((m - self.m_n1) - (f_cur + f_prev) * self.T_2) / (1.0 - jacobian * self.T_2)
        return m

    # --- one sample as the machine feeds it --------------------------------

    def process(self, x, solver):
        # Field derivative by the alpha transform (alpha 0.8) of the sample stream.
        h_d = self.hd_n1 * -0.8 + (x - self.h_n1) * (1.8 / self.T)
        if solver == "rk2":
            m = self.rk2(x, h_d)
        elif solver == "rk4":
            m = self.rk4(x, h_d)
        else:
            m = self.newton_raphson(x, h_d, 8 if solver == "nr8" else 4)
        if math.isnan(m) or m > self.upper_limit:
            m = 0.0
        self.m_n1, self.h_n1, self.hd_n1 = m, x, h_d
        return m


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--solver", choices=("rk2", "rk4", "nr4", "nr8"), default="nr4")
    parser.add_argument("--rate", type=float, default=48000.0, help="sample rate in Hz")
    parser.add_argument("--frequency", type=float, default=100.0, help="test sine in Hz")
    parser.add_argument("--amplitude", type=float, default=1.0, help="peak field of the test sine")
    parser.add_argument("--drive", type=float, default=0.82)
    parser.add_argument("--width", type=float, default=0.65)
    parser.add_argument("--saturation", type=float, default=0.7)
    args = parser.parse_args()

    model = JilesAtherton(args.rate)
    model.set_parameters(args.drive, args.width, args.saturation)
    period = int(round(args.rate / args.frequency))

    print("# n H M")
    for n in range(2 * period):
        h = args.amplitude * math.sin(2.0 * math.pi * args.frequency * n / args.rate)
        m = model.process(h, args.solver)
        if n >= period:
            print("%d %.9f %.9f" % (n - period, h, m))


if __name__ == "__main__":
    main()
