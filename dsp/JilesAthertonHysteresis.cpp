#include "dsp/JilesAthertonHysteresis.h"

#include <cmath>
#include <cstddef>
#include <limits>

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
// instead of dividing again, brings each Newton-Raphson step over one common denominator, groups
// products of constants differently, and takes coth from its own series and exponential (below).

#if XSIMD_WITH_SSE2

// GCC judges the evaluation too big to inline and calls it, which sends every intermediate through
// memory and back on the chain the solver waits on; inside the solver it stays in registers.
#if defined (_MSC_VER)
 #define VORLUND_PAIR_INLINE __forceinline
#else
 #define VORLUND_PAIR_INLINE inline __attribute__ ((always_inline))
#endif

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

    // coth(x) for |x| < 0.625: the rational form of tanh that Cephes uses on this range,
    // tanh = x (Q + s P) / Q with s = x^2, turned over with one division. It is odd in x as it
    // stands, so it needs no sign handling. The polynomials go in Estrin's order: the chain from x
    // to the division is what the solver waits on.
    VORLUND_PAIR_INLINE Pair cothBelowBreak (Pair x) noexcept
    {
        const Pair s = x * x;
        const Pair s2 = s * s;
        const Pair P = Pair (-9.64399179425052238628e-1) * s2
                     + (Pair (-9.92877231001918586564e1) * s + Pair (-1.61468768441708447952e3));
        const Pair Q = (s + Pair (1.12811678491632931402e2)) * s2
                     + (Pair (2.23548839060100448583e3) * s + Pair (4.84406305325125486048e3));
        return Q / (x * Q + (x * s) * P);
    }

    constexpr double roundingConstant = 6755399441055744.0;
    constexpr double log2OfE = 1.4426950408889634;

    struct ScaledExponential
    {
        Pair mantissa, reciprocalScale;
    };

    // e^z for 1 <= z <= 700 as e^r / 2^-k: z = k ln2 + r with |r| <= ln2 / 2 (Cody-Waite split of
    // ln2), e^r from its Taylor series to degree 13 (truncation below 5e-18) in Estrin's order to
    // keep the chain short, and 2^-k written straight into the exponent bits. t is z / ln2 plus the
    // rounding constant 1.5 * 2^52, which leaves k in the low bits of t; shifting them into the
    // exponent field drops the constant's own bit. t only has to round to some k near z / ln2, so
    // the caller may form it by its own route.
    VORLUND_PAIR_INLINE ScaledExponential exponentialAboveOne (Pair z, Pair t) noexcept
    {
        const Pair kd = t - Pair (roundingConstant);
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

        const PairBits twoToMinusK = PairBits (int64_t (1023) << 52) - (xsimd::bitwise_cast<PairBits> (t) << 52);
        return { er, xsimd::bitwise_cast<Pair> (twoToMinusK) };
    }

    // coth(x) for |x| = y >= 0.625 as (e^2y + 1) / (e^2y - 1), numerator and denominator scaled by 2^-k
    // so the exponential's last multiplication drops out: e^r is at least 0.7 and 2^-k at most 1/4,
    // so nothing cancels.
    // twiceX and twiceXOverLn2 are 2x and 2x / ln2; the sign goes on the numerator, off the chain.
    // Above 350 coth is 1 to the last bit; capping there keeps e^2y finite. A NaN passes through.
    VORLUND_PAIR_INLINE Pair cothAboveBreak (Pair twiceX, Pair twiceXOverLn2) noexcept
    {
        const Pair cap (700.0);
        Pair z = xsimd::abs (twiceX);
        Pair t = xsimd::abs (twiceXOverLn2) + Pair (roundingConstant);

        if (! xsimd::all (z <= cap))
        {
            z = xsimd::select (z > cap, cap, z);
            t = z * Pair (log2OfE) + Pair (roundingConstant);
        }

        const auto e = exponentialAboveOne (z, t);
        return ((e.mantissa + e.reciprocalScale) ^ xsimd::bitofsign (twiceX)) / (e.mantissa - e.reciprocalScale);
    }

    // coth(x) to within about 1.5 units in the last place, as good as 1 / std::tanh. The library's
    // tanh would divide twice on the way and converts through 64-bit integers, which SSE2 can only do
    // lane by lane; this form divides once. Music keeps both lanes on one side of the break for long
    // stretches, so the branches predict well. The caller hands in 2x and 2x / ln2 formed straight
    // from its own inputs, so the exponential's range reduction starts without waiting for x.
    VORLUND_PAIR_INLINE Pair hyperbolicCotangent (Pair x, Pair twiceX, Pair twiceXOverLn2) noexcept
    {
        constexpr double breakPoint = 0.625;

        const auto below = xsimd::abs (x) < Pair (breakPoint);

        if (xsimd::all (below))
            return cothBelowBreak (x);

        if (xsimd::none (below))
            return cothAboveBreak (twiceX, twiceXOverLn2);

        return xsimd::select (below, cothBelowBreak (x), cothAboveBreak (twiceX, twiceXOverLn2));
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
              reciprocalA (Pair (1.0) / load (x.a, y.a)),
              alphaOverA (alpha * reciprocalA),
              twiceReciprocalAOverLn2 (Pair (2.0 * log2OfE) * reciprocalA),
              twiceAlphaOverAOverLn2 (alpha * twiceReciprocalAOverLn2)
        {
        }

        Pair alpha, M_s, k, oneMinusC, MsOverAAlpha, cMsOverA, cMsAlphaOverA, cMsAlphaOverA2,
             cMsAlpha2OverA2, T_2, reciprocalA, alphaOverA, twiceReciprocalAOverLn2, twiceAlphaOverAOverLn2;
    };

    // One evaluation of dM/dt for both lanes, with everything the Newton-Raphson step reuses.
    struct PairEvaluation
    {
        Pair Q, cothQ, reciprocalQ, M_diff, delta, delta_M, L_prime, irreversibleWeight,
             irreversibleDivisor, irreversibleTerm, reversibleTerm, denominator;
        PairMask nearZero, irreversibleActive;
    };

    // The field's direction as delta (+1, -1, or 0 for a NaN) and as masks, so that asking whether
    // M_diff has delta's sign takes two comparisons rather than building sign(M_diff) first.
    struct Direction
    {
        explicit Direction (Pair H_d) noexcept
            : rising (H_d >= Pair (0.0)),
              falling (H_d < Pair (0.0)),
              neither (! (rising | falling)),
              delta (xsimd::select (rising, Pair (1.0), xsimd::select (falling, Pair (-1.0), Pair (0.0))))
        {
        }

        // sign(x) == delta, with a NaN x having sign 0.
        PairMask sharesSignWith (Pair x) const noexcept
        {
            const auto positive = x > Pair (0.0);
            const auto negative = x < Pair (0.0);
            return (positive & rising) | (negative & falling) | (neither & ! (positive | negative));
        }

        PairMask rising, falling, neither;
        Pair delta;
    };

    // Everything of one evaluation of dM/dt for both lanes short of its two divisions, which the
    // Newton-Raphson step folds into its own (see solveNewtonRaphsonPair). The direction depends on
    // H_d alone, which stays fixed through a sample's iterations, so it comes in.
    VORLUND_PAIR_INLINE void evaluateWithoutDivisions (const PairConstants& p, Pair M, Pair H, const Direction& direction, PairEvaluation& e) noexcept
    {
        const Pair one (1.0), zero (0.0), bound (JilesAthertonHysteresis::nearZeroBound);

        // Q, 2Q and 2Q / ln2 each come straight from M, side by side, rather than one after another.
        const Pair HOverA = H * p.reciprocalA;
        e.Q = p.alphaOverA * M + HOverA;
        const Pair twiceQ = (p.alphaOverA + p.alphaOverA) * M + (HOverA + HOverA);
        const Pair twiceQOverLn2 = p.twiceAlphaOverAOverLn2 * M + H * p.twiceReciprocalAOverLn2;
        e.cothQ = hyperbolicCotangent (e.Q, twiceQ, twiceQOverLn2);
        e.reciprocalQ = one / e.Q;
        e.nearZero = (e.Q > -bound) & (e.Q < bound);

        const Pair L = xsimd::select (e.nearZero, e.Q * Pair (1.0 / 3.0), e.cothQ - e.reciprocalQ);
        e.M_diff = p.M_s * L - M;

        e.delta = direction.delta;
        e.irreversibleActive = direction.sharesSignWith (e.M_diff);
        e.delta_M = xsimd::select (e.irreversibleActive, one, zero);

        e.L_prime = xsimd::select (e.nearZero, Pair (1.0 / 3.0),
                                   e.reciprocalQ * e.reciprocalQ - e.cothQ * e.cothQ + one);

        e.irreversibleWeight = xsimd::select (e.irreversibleActive, p.oneMinusC, zero);
        e.irreversibleDivisor = direction.delta * p.oneMinusC * p.k - e.M_diff * p.alpha;

        e.reversibleTerm = p.cMsOverA * e.L_prime;
        e.denominator = one - e.L_prime * p.cMsAlphaOverA;
    }

    // The one cached term that needs a division of its own; the owner reads it, the solver does not.
    VORLUND_PAIR_INLINE void completeIrreversibleTerm (PairEvaluation& e) noexcept
    {
        e.irreversibleTerm = e.irreversibleWeight * e.M_diff / e.irreversibleDivisor;
    }

    // dM/dt times D1 * D2 (irreversible divisor and denominator); the factors are the constants
    // cMsOverA and 1 - c, each times H_d.
    VORLUND_PAIR_INLINE Pair scaledRateOf (const PairEvaluation& e, Pair reversibleFactor, Pair irreversibleFactor) noexcept
    {
        return (reversibleFactor * e.L_prime) * e.irreversibleDivisor
             + xsimd::select (e.irreversibleActive, irreversibleFactor * e.M_diff, Pair (0.0));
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

namespace
{
    // One sample of both lanes: the Newton-Raphson solve from the previous sample's state. Leaves the
    // last evaluation in e, short of its irreversible term, which only the caches need.
    VORLUND_PAIR_INLINE Pair solvePairSample (const PairConstants& p, int N_iter, Pair M_n1, Pair H_n1, Pair H_d_n1,
                                              Pair H, Pair H_d, PairEvaluation& e) noexcept
    {
        // dM/dt at the previous sample, with its two divisions folded into one.
        evaluateWithoutDivisions (p, M_n1, H_n1, Direction (H_d_n1), e);
        const Pair f_prev = scaledRateOf (e, p.cMsOverA * H_d_n1, p.oneMinusC * H_d_n1)
                          / (e.irreversibleDivisor * e.denominator);
        Pair M = M_n1;

        if (N_iter <= 0)
            return M;

        const Pair one (1.0), two (2.0), series (secondDerivativeSeries);
        const Direction direction (H_d);

        // The divisor of the irreversible term is this constant less M_diff * alpha, which turns the
        // derivative of that term into a single fraction over the divisor squared.
        const Pair irreversibleConstant = direction.delta * p.oneMinusC * p.k;
        const Pair startOffset = M_n1 + f_prev * p.T_2;

        // Products of constants that stay fixed through the sample, taken out of the chain from M to M.
        const Pair irreversibleFactor = p.oneMinusC * H_d;
        const Pair reversibleFactor = p.cMsOverA * H_d;
        const Pair firstJFactor = p.cMsAlphaOverA2 * p.T_2 * H_d;
        const Pair secondJFactor = irreversibleConstant * p.T_2 * H_d;
        const Pair thirdJFactor = p.cMsAlpha2OverA2 * p.T_2;

        // Each step below is the scalar solver's step with its numerator and denominator both
        // multiplied by (irreversible divisor * denominator)^2. The three divisions of an iteration
        // (two in dM/dt, one in the update) each waited for the one before; this way the update's
        // division is the only one left on the chain from M to the next M.
        for (int i = 0; i < N_iter; ++i)
        {
            evaluateWithoutDivisions (p, M, H, direction, e);

            const Pair D1 = e.irreversibleDivisor;
            const Pair D2 = e.denominator;
            const Pair D1D2 = D1 * D2;
            const Pair D1squared = D1 * D1;
            const Pair common = D1D2 * D1D2;

            // dM/dt is scaledRate / (D1 * D2).
            const Pair scaledRate = scaledRateOf (e, reversibleFactor, irreversibleFactor);

            const Pair reciprocalCube = e.reciprocalQ * e.reciprocalQ * e.reciprocalQ;
            const Pair L_prime2 = xsimd::select (e.nearZero, e.Q * series,
                                                 (e.cothQ * e.cothQ - one) * (two * e.cothQ) - two * reciprocalCube);
            const Pair M_diff2 = p.MsOverAAlpha * e.L_prime - one;

            // The Jacobian times T_2 (D1 D2)^2.
            const Pair scaledJ = ((firstJFactor * L_prime2) * D1squared + (e.irreversibleWeight * M_diff2) * secondJFactor) * D2
                               + (thirdJFactor * L_prime2 * D1) * scaledRate;

            const Pair numerator = (M - startOffset) * common - (p.T_2 * D1D2) * scaledRate;
            M = M - numerator / (common - scaledJ);
        }

        return M;
    }
}

void JilesAthertonHysteresis::solveNewtonRaphsonPair (JilesAthertonHysteresis& first, double H_first, double H_d_first,
                                                      JilesAthertonHysteresis& second, double H_second, double H_d_second,
                                                      double& M_first, double& M_second) noexcept
{
    const PairConstants p (first, second);

    PairEvaluation e;
    const Pair M = solvePairSample (p, first.N_iter,
                                    load (first.M_n1, second.M_n1), load (first.H_n1, second.H_n1),
                                    load (first.H_d_n1, second.H_d_n1),
                                    load (H_first, H_second), load (H_d_first, H_d_second), e);

    // The owner reads the last evaluation's terms from the caches.
    completeIrreversibleTerm (e);
    storeCaches (e, 0, first);
    storeCaches (e, 1, second);

    alignas (16) double result[2];
    M.store_aligned (result);
    M_first = result[0];
    M_second = result[1];
}

void JilesAthertonHysteresis::solveNewtonRaphsonPairBlock (JilesAthertonHysteresis& first, float* firstSamples,
                                                           JilesAthertonHysteresis& second, float* secondSamples,
                                                           std::size_t numSamples, double derivativeAlpha) noexcept
{
    if (numSamples == 0)
        return;

    // Everything that stays fixed through the block is built once, and the previous-sample state
    // stays in registers from one sample to the next; it goes back into the objects after the last
    // sample, together with the caches as the last solve left them. The derivative and the guard run
    // on both lanes with the very operations the owner applies to each channel, so every bit agrees
    // with stepping sample by sample.
    const PairConstants p (first, second);
    const int N_iter = first.N_iter;
    const Pair minusAlpha (-derivativeAlpha);
    const Pair scale = load ((1.0 + derivativeAlpha) / first.T, (1.0 + derivativeAlpha) / second.T);
    const Pair limit = load (first.upperLimit, second.upperLimit);
    const Pair largestFinite (std::numeric_limits<double>::max());

    Pair M_n1 = load (first.M_n1, second.M_n1);
    Pair H_n1 = load (first.H_n1, second.H_n1);
    Pair H_d_n1 = load (first.H_d_n1, second.H_d_n1);

    PairEvaluation e;

    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const Pair H = load (static_cast<double> (firstSamples[i]), static_cast<double> (secondSamples[i]));
        const Pair H_d = H_d_n1 * minusAlpha + (H - H_n1) * scale;

        const Pair M = solvePairSample (p, N_iter, M_n1, H_n1, H_d_n1, H, H_d, e);

        // screened and carried, lane by lane: a magnetisation that is not finite or has run past
        // the limit either way starts again from zero, and no field that is not finite is kept.
        M_n1 = xsimd::select (xsimd::abs (M) <= limit, M, Pair (0.0));
        H_n1 = xsimd::select (xsimd::abs (H) <= largestFinite, H, Pair (0.0));
        H_d_n1 = xsimd::select (xsimd::abs (H_d) <= largestFinite, H_d, Pair (0.0));

        alignas (16) double result[2];
        M_n1.store_aligned (result);
        firstSamples[i] = static_cast<float> (result[0]);
        secondSamples[i] = static_cast<float> (result[1]);
    }

    completeIrreversibleTerm (e);
    storeCaches (e, 0, first);
    storeCaches (e, 1, second);

    alignas (16) double state[3][2];
    M_n1.store_aligned (state[0]);
    H_n1.store_aligned (state[1]);
    H_d_n1.store_aligned (state[2]);

    first.M_n1 = state[0][0];
    first.H_n1 = state[1][0];
    first.H_d_n1 = state[2][0];
    second.M_n1 = state[0][1];
    second.H_n1 = state[1][1];
    second.H_d_n1 = state[2][1];
}

#undef VORLUND_PAIR_INLINE

#else

void JilesAthertonHysteresis::solveNewtonRaphsonPair (JilesAthertonHysteresis& first, double H_first, double H_d_first,
                                                      JilesAthertonHysteresis& second, double H_second, double H_d_second,
                                                      double& M_first, double& M_second) noexcept
{
    M_first = first.solveNewtonRaphson (H_first, H_d_first);
    M_second = second.solveNewtonRaphson (H_second, H_d_second);
}

void JilesAthertonHysteresis::solveNewtonRaphsonPairBlock (JilesAthertonHysteresis& first, float* firstSamples,
                                                           JilesAthertonHysteresis& second, float* secondSamples,
                                                           std::size_t numSamples, double derivativeAlpha) noexcept
{
    const double firstScale = (1.0 + derivativeAlpha) / first.T;
    const double secondScale = (1.0 + derivativeAlpha) / second.T;

    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const auto xFirst = static_cast<double> (firstSamples[i]);
        const auto xSecond = static_cast<double> (secondSamples[i]);
        const double H_dFirst = first.H_d_n1 * -derivativeAlpha + (xFirst - first.H_n1) * firstScale;
        const double H_dSecond = second.H_d_n1 * -derivativeAlpha + (xSecond - second.H_n1) * secondScale;

        double MFirst = 0.0, MSecond = 0.0;
        solveNewtonRaphsonPair (first, xFirst, H_dFirst, second, xSecond, H_dSecond, MFirst, MSecond);
        MFirst = screened (MFirst, first.upperLimit);
        MSecond = screened (MSecond, second.upperLimit);

        first.M_n1 = MFirst;
        first.H_n1 = carried (xFirst);
        first.H_d_n1 = carried (H_dFirst);
        second.M_n1 = MSecond;
        second.H_n1 = carried (xSecond);
        second.H_d_n1 = carried (H_dSecond);

        firstSamples[i] = static_cast<float> (MFirst);
        secondSamples[i] = static_cast<float> (MSecond);
    }
}

#endif

bool JilesAthertonHysteresis::canSolveAsPair (const JilesAthertonHysteresis& first,
                                              const JilesAthertonHysteresis& second) noexcept
{
    return first.solver == &JilesAthertonHysteresis::solveNewtonRaphson
        && second.solver == &JilesAthertonHysteresis::solveNewtonRaphson
        && first.N_iter == second.N_iter;
}
