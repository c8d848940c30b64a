#include "dsp/JilesAthertonHysteresis.h"

#include <cmath>

#include <xsimd/xsimd.hpp>

namespace
{
    // sign(x) as -1, 0 or +1; a NaN has sign 0.
    inline double signOf (double x) noexcept
    {
        return static_cast<double> ((x > 0.0) - (x < 0.0));
    }

    // The double nearest -2/15: the first term of the series of L'' about zero.
    constexpr double secondDerivativeSeries = -2.0 / 15.0;
}

void JilesAthertonHysteresis::setSampleRate (double newSampleRate) noexcept
{
    fs = newSampleRate;
    T = 1.0 / fs;
    T_2 = T / halfStepDivisor;
}

void JilesAthertonHysteresis::setParameters (float drive, float width, float saturation) noexcept
{
    const auto driveValue = static_cast<double> (drive);
    const auto widthValue = static_cast<double> (width);
    const auto saturationValue = static_cast<double> (saturation);

    M_s = (1.0 - saturationValue) * 1.5 + 0.5;
    a = M_s / (driveValue * 6.0 + 0.01);
    c = std::sqrt (1.0 - widthValue) - 0.01;
    k = 0.47875;
    upperLimit = 20.0;

    oneMinusC = 1.0 - c;
    MsOverA = M_s / a;
    MsOverAAlpha = MsOverA * alpha;
    cMsOverA = c * MsOverA;
    cMsAlphaOverA = cMsOverA * alpha;
    cMsAlphaOverA2 = cMsAlphaOverA / a;
    cMsAlpha2OverA2 = cMsAlphaOverA2 * alpha;
}

void JilesAthertonHysteresis::setSolver (int mode) noexcept
{
    N_iter = 0;
    solver = &JilesAthertonHysteresis::solveNewtonRaphson;

    switch (mode)
    {
        case HysteresisSolver::RK4: solver = &JilesAthertonHysteresis::solveRungeKutta4; break;
        case HysteresisSolver::NR4: N_iter = 4; break;
        case HysteresisSolver::NR8: N_iter = 8; break;
        default:                    solver = &JilesAthertonHysteresis::solveRungeKutta2; break;
    }
}

void JilesAthertonHysteresis::reset() noexcept
{
    M_n1 = 0.0;
    H_n1 = 0.0;
    H_d_n1 = 0.0;
    cothQ = 0.0;
    nearZero = false;
}

double JilesAthertonHysteresis::magnetisationDerivative (double M, double H, double H_d) noexcept
{
    Q = (alpha * M + H) / a;
    cothQ = 1.0 / std::tanh (Q);
    nearZero = Q > -nearZeroBound && Q < nearZeroBound;

    const double L = nearZero ? Q / 3.0 : cothQ - 1.0 / Q;
    M_diff = M_s * L - M;

    // A field that holds still counts as rising.
    delta = H_d >= 0.0 ? 1.0 : (H_d < 0.0 ? -1.0 : 0.0);
    delta_M = signOf (M_diff) == signOf (delta) ? 1.0 : 0.0;

    L_prime = nearZero ? 1.0 / 3.0 : 1.0 / (Q * Q) - cothQ * cothQ + 1.0;

    irreversibleWeight = oneMinusC * delta_M;
    irreversibleDivisor = delta * oneMinusC * k - M_diff * alpha;
    irreversibleTerm = irreversibleWeight * M_diff / irreversibleDivisor;

    reversibleTerm = cMsOverA * L_prime;
    denominator = 1.0 - L_prime * cMsAlphaOverA;

    return (reversibleTerm + irreversibleTerm) * H_d / denominator;
}

double JilesAthertonHysteresis::solveRungeKutta2 (double H, double H_d) noexcept
{
    const double k1 = T * magnetisationDerivative (M_n1, H_n1, H_d_n1);
    return M_n1 + T * magnetisationDerivative (M_n1 + k1 * 0.5, (H + H_n1) * 0.5, (H_d + H_d_n1) * 0.5);
}

double JilesAthertonHysteresis::solveRungeKutta4 (double H, double H_d) noexcept
{
    const double H_m = (H_n1 + H) * 0.5;
    const double H_dm = (H_d_n1 + H_d) * 0.5;

    const double k1 = T * magnetisationDerivative (M_n1, H_n1, H_d_n1);
    const double k2 = T * magnetisationDerivative (M_n1 + k1 * 0.5, H_m, H_dm);
    const double k3 = T * magnetisationDerivative (M_n1 + k2 * 0.5, H_m, H_dm);
    const double k4 = T * magnetisationDerivative (M_n1 + k3, H, H_d);

    return (((M_n1 + k1 / 6.0) + k2 / 3.0) + k3 / 3.0) + k4 / 6.0;
}

double JilesAthertonHysteresis::solveNewtonRaphson (double H, double H_d) noexcept
{
    const double f_prev = magnetisationDerivative (M_n1, H_n1, H_d_n1);
    double M = M_n1;

    if (N_iter <= 0)
        return M;

    for (int i = 0; i < N_iter; ++i)
    {
        const double f_cur = magnetisationDerivative (M, H, H_d);

        const double L_prime2 = nearZero ? Q * secondDerivativeSeries
                                         : (cothQ * cothQ - 1.0) * (2.0 * cothQ) - 2.0 / (Q * Q * Q);
        const double M_diff2 = MsOverAAlpha * L_prime - 1.0;
        const double d_irr = irreversibleWeight * (M_diff2 / irreversibleDivisor
                                                   + (M_diff * alpha * M_diff2) / (irreversibleDivisor * irreversibleDivisor));
        const double J = ((cMsAlphaOverA2 * L_prime2 + d_irr) * H_d) / denominator
                       + (L_prime2 * cMsAlpha2OverA2 * f_cur) / denominator;

        M = M - ((M - M_n1) - (f_cur + f_prev) * T_2) / (1.0 - J * T_2);
    }

    return M;
}

//==============================================================================
// The paired solver runs the same model with the two channels in the two lanes of one register, so
// the two long chains of dependent divisions overlap. It differs from the scalar solver only in
// rounding: it multiplies by 1/a and by the reciprocals that the evaluation has already formed
// instead of dividing again, and it takes coth from its own series and exponential (below).

#if XSIMD_WITH_SSE2
namespace
{
    // SSE2 is part of every x86-64 processor and holds exactly two doubles.
    using Pair = xsimd::batch<double, xsimd::sse2>;
    using PairBits = xsimd::batch<int64_t, xsimd::sse2>;
    using PairMask = xsimd::batch_bool<double, xsimd::sse2>;

    inline Pair load (double first, double second) noexcept
    {
        alignas (16) const double values[2] { first, second };
        return Pair::load_aligned (values);
    }

    // coth(y) for 0 <= y < 0.625: the rational form of tanh that Cephes uses on this range,
    // tanh = y (Q + s P) / Q with s = y^2, turned over with one division.
    inline Pair cothBelowBreak (Pair y) noexcept
    {
        const Pair s = y * y;
        const Pair P = (Pair (-9.64399179425052238628e-1) * s + Pair (-9.92877231001918586564e1)) * s
                     + Pair (-1.61468768441708447952e3);
        const Pair Q = ((s + Pair (1.12811678491632931402e2)) * s + Pair (2.23548839060100448583e3)) * s
                     + Pair (4.84406305325125486048e3);
        return Q / (y * (Q + s * P));
    }

    // e^z for 1 <= z <= 700: z = k ln2 + r with |r| <= ln2 / 2 (Cody-Waite split of ln2), e^r from
    // its Taylor series to degree 13 (truncation below 5e-18) in Estrin's order to keep the chain
    // short, and 2^k written straight into the exponent bits. The rounding constant 1.5 * 2^52 leaves
    // k in the low bits of t; shifting them into the exponent field drops the constant's own bit.
    inline Pair exponentialAboveOne (Pair z) noexcept
    {
        const Pair roundingConstant (6755399441055744.0);
        const Pair t = z * Pair (1.4426950408889634) + roundingConstant;
        const Pair kd = t - roundingConstant;
        const Pair r = (z - kd * Pair (6.93147180369123816490e-01)) - kd * Pair (1.90821492927058770002e-10);

        const Pair r2 = r * r;
        const Pair r4 = r2 * r2;
        const Pair r8 = r4 * r4;

        const Pair q0 = Pair (1.0) + r;
        const Pair q1 = Pair (1.0 / 2.0) + Pair (1.0 / 6.0) * r;
        const Pair q2 = Pair (1.0 / 24.0) + Pair (1.0 / 120.0) * r;
        const Pair q3 = Pair (1.0 / 720.0) + Pair (1.0 / 5040.0) * r;
        const Pair q4 = Pair (1.0 / 40320.0) + Pair (1.0 / 362880.0) * r;
        const Pair q5 = Pair (1.0 / 3628800.0) + Pair (1.0 / 39916800.0) * r;
        const Pair q6 = Pair (1.0 / 479001600.0) + Pair (1.0 / 6227020800.0) * r;

        const Pair u0 = q0 + q1 * r2;
        const Pair u1 = q2 + q3 * r2;
        const Pair u2 = q4 + q5 * r2;
        const Pair v0 = u0 + u1 * r4;
        const Pair v1 = u2 + q6 * r4;
        const Pair er = v0 + v1 * r8;

        const PairBits twoToK = (xsimd::bitwise_cast<PairBits> (t) << 52) + PairBits (int64_t (1023) << 52);
        return er * xsimd::bitwise_cast<Pair> (twoToK);
    }

    // coth(y) for y >= 0.625 as 1 + 2 / (e^2y - 1): e^2y is at least 3.49, so nothing cancels.
    // Above 350 coth is 1 to the last bit; capping there keeps e^2y finite. A NaN passes through.
    inline Pair cothAboveBreak (Pair y) noexcept
    {
        const Pair cap (700.0);
        Pair z = y + y;
        z = xsimd::select (z > cap, cap, z);
        return Pair (1.0) + Pair (2.0) / (exponentialAboveOne (z) - Pair (1.0));
    }

    // coth(x) to within about 1.5 units in the last place, as good as 1 / std::tanh. The library's
    // tanh would divide twice on the way and converts through 64-bit integers, which SSE2 can only do
    // lane by lane; this form divides once. Music keeps both lanes on one side of the break for long
    // stretches, so the branches predict well.
    inline Pair hyperbolicCotangent (Pair x) noexcept
    {
        constexpr double breakPoint = 0.625;

        const Pair y = xsimd::abs (x);
        const auto below = y < Pair (breakPoint);
        Pair result;

        if (xsimd::all (below))
            result = cothBelowBreak (y);
        else if (xsimd::none (below))
            result = cothAboveBreak (y);
        else
            result = xsimd::select (below, cothBelowBreak (y), cothAboveBreak (y));

        return result ^ xsimd::bitofsign (x);
    }

    struct PairConstants
    {
        PairConstants (const JilesAthertonHysteresis& x, const JilesAthertonHysteresis& y) noexcept
            : alpha (load (x.alpha, y.alpha)),
              M_s (load (x.M_s, y.M_s)),
              k (load (x.k, y.k)),
              oneMinusC (load (x.oneMinusC, y.oneMinusC)),
              MsOverAAlpha (load (x.MsOverAAlpha, y.MsOverAAlpha)),
              cMsOverA (load (x.cMsOverA, y.cMsOverA)),
              cMsAlphaOverA (load (x.cMsAlphaOverA, y.cMsAlphaOverA)),
              cMsAlphaOverA2 (load (x.cMsAlphaOverA2, y.cMsAlphaOverA2)),
              cMsAlpha2OverA2 (load (x.cMsAlpha2OverA2, y.cMsAlpha2OverA2)),
              T_2 (load (x.T_2, y.T_2)),
              reciprocalA (Pair (1.0) / load (x.a, y.a))
        {
        }

        Pair alpha, M_s, k, oneMinusC, MsOverAAlpha, cMsOverA, cMsAlphaOverA, cMsAlphaOverA2,
             cMsAlpha2OverA2, T_2, reciprocalA;
    };

    // One evaluation of dM/dt for both lanes, with everything the Newton-Raphson step reuses.
    struct PairEvaluation
    {
        Pair Q, cothQ, reciprocalQ, M_diff, delta, delta_M, L_prime, irreversibleWeight,
             irreversibleDivisor, reciprocalDivisor, irreversibleTerm, reversibleTerm,
             denominator, reciprocalDenominator, result;
        PairMask nearZero;
    };

    inline Pair directionOf (Pair H_d) noexcept
    {
        const Pair one (1.0), zero (0.0);
        return xsimd::select (H_d >= zero, one, xsimd::select (H_d < zero, -one, zero));
    }

    inline Pair signOf (Pair x) noexcept
    {
        const Pair one (1.0), zero (0.0);
        return xsimd::select (x > zero, one, xsimd::select (x < zero, -one, zero));
    }

    // delta depends on H_d alone, which stays fixed through a sample's iterations, so it comes in.
    inline void evaluate (const PairConstants& p, Pair M, Pair H, Pair H_d, Pair delta, PairEvaluation& e) noexcept
    {
        const Pair one (1.0), zero (0.0), bound (JilesAthertonHysteresis::nearZeroBound);

        e.Q = (p.alpha * M + H) * p.reciprocalA;
        e.cothQ = hyperbolicCotangent (e.Q);
        e.reciprocalQ = one / e.Q;
        e.nearZero = (e.Q > -bound) & (e.Q < bound);

        const Pair L = xsimd::select (e.nearZero, e.Q / Pair (3.0), e.cothQ - e.reciprocalQ);
        e.M_diff = p.M_s * L - M;

        e.delta = delta;
        e.delta_M = xsimd::select (signOf (e.M_diff) == delta, one, zero);

        e.L_prime = xsimd::select (e.nearZero, Pair (1.0 / 3.0),
                                   e.reciprocalQ * e.reciprocalQ - e.cothQ * e.cothQ + one);

        e.irreversibleWeight = p.oneMinusC * e.delta_M;
        e.irreversibleDivisor = delta * p.oneMinusC * p.k - e.M_diff * p.alpha;
        e.reciprocalDivisor = one / e.irreversibleDivisor;
        e.irreversibleTerm = e.irreversibleWeight * e.M_diff * e.reciprocalDivisor;

        e.reversibleTerm = p.cMsOverA * e.L_prime;
        e.denominator = one - e.L_prime * p.cMsAlphaOverA;
        e.reciprocalDenominator = one / e.denominator;

        e.result = (e.reversibleTerm + e.irreversibleTerm) * H_d * e.reciprocalDenominator;
    }

    inline void storeCaches (const PairEvaluation& e, std::size_t lane, JilesAthertonHysteresis& h) noexcept
    {
        h.Q = e.Q.get (lane);
        h.M_diff = e.M_diff.get (lane);
        h.delta = e.delta.get (lane);
        h.delta_M = e.delta_M.get (lane);
        h.L_prime = e.L_prime.get (lane);
        h.irreversibleWeight = e.irreversibleWeight.get (lane);
        h.irreversibleDivisor = e.irreversibleDivisor.get (lane);
        h.irreversibleTerm = e.irreversibleTerm.get (lane);
        h.reversibleTerm = e.reversibleTerm.get (lane);
        h.denominator = e.denominator.get (lane);
        h.cothQ = e.cothQ.get (lane);
        h.nearZero = e.nearZero.get (lane);
    }
}

void JilesAthertonHysteresis::solveNewtonRaphsonPair (JilesAthertonHysteresis& first, double H_first, double H_d_first,
                                                      JilesAthertonHysteresis& second, double H_second, double H_d_second,
                                                      double& M_first, double& M_second) noexcept
{
    const PairConstants p (first, second);

    const Pair M_n1 = load (first.M_n1, second.M_n1);
    const Pair H = load (H_first, H_second);
    const Pair H_d = load (H_d_first, H_d_second);
    const Pair H_d_n1 = load (first.H_d_n1, second.H_d_n1);

    PairEvaluation e;
    evaluate (p, M_n1, load (first.H_n1, second.H_n1), H_d_n1, directionOf (H_d_n1), e);
    const Pair f_prev = e.result;
    Pair M = M_n1;

    if (first.N_iter > 0)
    {
        const Pair one (1.0), two (2.0), series (secondDerivativeSeries);
        const Pair delta = directionOf (H_d);

        for (int i = 0; i < first.N_iter; ++i)
        {
            evaluate (p, M, H, H_d, delta, e);
            const Pair f_cur = e.result;

            const Pair reciprocalCube = e.reciprocalQ * e.reciprocalQ * e.reciprocalQ;
            const Pair L_prime2 = xsimd::select (e.nearZero, e.Q * series,
                                                 (e.cothQ * e.cothQ - one) * (two * e.cothQ) - two * reciprocalCube);
            const Pair M_diff2 = p.MsOverAAlpha * e.L_prime - one;
            const Pair d_irr = e.irreversibleWeight * (M_diff2 * e.reciprocalDivisor
                                                       + (e.M_diff * p.alpha * M_diff2) * (e.reciprocalDivisor * e.reciprocalDivisor));
            const Pair J = ((p.cMsAlphaOverA2 * L_prime2 + d_irr) * H_d) * e.reciprocalDenominator
                         + (L_prime2 * p.cMsAlpha2OverA2 * f_cur) * e.reciprocalDenominator;

            M = M - ((M - M_n1) - (f_cur + f_prev) * p.T_2) / (one - J * p.T_2);
        }
    }

    storeCaches (e, 0, first);
    storeCaches (e, 1, second);

    alignas (16) double result[2];
    M.store_aligned (result);
    M_first = result[0];
    M_second = result[1];
}

#else

void JilesAthertonHysteresis::solveNewtonRaphsonPair (JilesAthertonHysteresis& first, double H_first, double H_d_first,
                                                      JilesAthertonHysteresis& second, double H_second, double H_d_second,
                                                      double& M_first, double& M_second) noexcept
{
    M_first = first.solveNewtonRaphson (H_first, H_d_first);
    M_second = second.solveNewtonRaphson (H_second, H_d_second);
}

#endif

bool JilesAthertonHysteresis::canSolveAsPair (const JilesAthertonHysteresis& first,
                                              const JilesAthertonHysteresis& second) noexcept
{
    return first.solver == &JilesAthertonHysteresis::solveNewtonRaphson
        && second.solver == &JilesAthertonHysteresis::solveNewtonRaphson
        && first.N_iter == second.N_iter;
}
