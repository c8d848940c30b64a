/*
 * Tests for the Jiles-Atherton hysteresis model: its defaults, the mode-to-solver table, the
 * derived constants, the Langevin branch choice, the direction switch, agreement between solvers,
 * and that the paired and block solvers reproduce the scalar and sample-by-sample paths. The
 * helpers in the anonymous namespace repeat the per-sample loop by hand. Each step forms the field
 * derivative from the previous sample's state, calls the solver through a member pointer on the
 * same object, and only then writes M, H and H_d back. The block test compares every cached field
 * bit for bit after each block, so any divergence in state carried between blocks shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/JilesAthertonHysteresis.h"
#include "tests/dsp/TapeTestSignals.h"

namespace
{
    using Solver = JilesAthertonHysteresis::Solver;

    // Steps one channel through a signal the way the machine slot does: alpha-transform derivative,
    // the selected solver, the guard, then the state write-back.
    std::vector<double> runChannel (JilesAthertonHysteresis& h, const std::vector<double>& input)
    {
        std::vector<double> output;
        output.reserve (input.size());

        for (const double x : input)
        {
            // The derivative reads the previous H and H_d, so it must be formed before the
            // write-back below. Example: from rest at 48 kHz with x = 0.1, H_d = 0 + 0.1 · 1.8 ·
            // 48000 = 8640.
            const double H_d = h.H_d_n1 * -0.8 + (x - h.H_n1) * (1.8 / h.T);
            // The solver runs through a pointer-to-member on h itself, so it reads the same M_n1,
            // H_n1 and caches that this loop writes. Its raw result goes through screened with
            // this channel's upperLimit before anything is stored.
            const double M = JilesAthertonHysteresis::screened ((h.*h.solver) (x, H_d), h.upperLimit);

            // The write-back order matters only against the next sample. The magnetisation is
            // stored as screened, while the field and its derivative go through carried.
            h.M_n1 = M;
            h.H_n1 = JilesAthertonHysteresis::carried (x);
            h.H_d_n1 = JilesAthertonHysteresis::carried (H_d);
            output.push_back (M);
        }

        return output;
    }

    // Both channels through the paired solver, as the slot runs them in stereo.
    void runPair (JilesAthertonHysteresis& left, JilesAthertonHysteresis& right,
                  const std::vector<double>& inLeft, const std::vector<double>& inRight,
                  std::vector<double>& outLeft, std::vector<double>& outRight)
    {
        // The loop runs over inLeft's length, so inRight must be at least as long. The outputs are
        // appended to, not overwritten.
        for (size_t i = 0; i < inLeft.size(); ++i)
        {
            const double xl = inLeft[i], xr = inRight[i];
            const double H_dl = left.H_d_n1 * -0.8 + (xl - left.H_n1) * (1.8 / left.T);
            const double H_dr = right.H_d_n1 * -0.8 + (xr - right.H_n1) * (1.8 / right.T);
            double Ml = 0.0, Mr = 0.0;
            // Unlike runChannel, this helper stores the paired results and inputs raw, without
            // screened or carried.
            JilesAthertonHysteresis::solveNewtonRaphsonPair (left, xl, H_dl, right, xr, H_dr, Ml, Mr);

            left.M_n1 = Ml;
            left.H_n1 = xl;
            left.H_d_n1 = H_dl;
            right.M_n1 = Mr;
            right.H_n1 = xr;
            right.H_d_n1 = H_dr;
            outLeft.push_back (Ml);
            outRight.push_back (Mr);
        }
    }

    // Gives drive 0.82, width 0.65 and saturation 0.7, which are the meanings the parameter test
    // gives these arguments. Then it sets the rate and the solver mode. Each call returns its own
    // channel, so tests never share state.
    JilesAthertonHysteresis makeMachineChannel (int mode, double sampleRate)
    {
        JilesAthertonHysteresis h;
        h.setParameters (0.82f, 0.65f, 0.7f);
        h.setSampleRate (sampleRate);
        h.setSolver (mode);
        return h;
    }

    // The loop is bounded by a's size, so b must be at least as long. Empty inputs give 0.
    double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double largest = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));

        return largest;
    }

    // Returns the largest magnitude, or 0 for an empty vector.
    double peakOf (const std::vector<double>& a)
    {
        double peak = 0.0;

        for (const double x : a)
            peak = std::max (peak, std::abs (x));

        return peak;
    }
}

TEST (JilesAthertonHysteresis, ConstructionGivesTheModelsDefaults)
{
    const JilesAthertonHysteresis h;

    // A fresh object has zero iterations while pointing at Newton-Raphson. The next test shows
    // this returns M_n1 unchanged.
    EXPECT_EQ (h.N_iter, 0);
    EXPECT_TRUE (h.solver == Solver (&JilesAthertonHysteresis::solveNewtonRaphson));
    EXPECT_EQ (h.fs, 48000.0);
    EXPECT_EQ (h.T, 1.0 / 48000.0);
    // The half step is T divided by 1.9, not by 2.
    EXPECT_EQ (h.T_2, (1.0 / 48000.0) / 1.9);
    EXPECT_EQ (h.M_s, 1.0);
    EXPECT_EQ (h.a, 0.25);
    EXPECT_EQ (h.alpha, 0.0016);
    EXPECT_EQ (h.k, 0.47875);
    EXPECT_EQ (h.c, 0.17);
    EXPECT_EQ (h.upperLimit, 20.0);
    // The worked chain with M_s = 1, a = 0.25, c = 0.17 and alpha = 0.0016: M_s/a = 4, times alpha
    // = 0.0064. Times c this gives 0.68, and 0.68 · 0.0016 = 0.001088. Dividing by a gives
    // 0.004352, and a further alpha gives 6.9632e-06.
    EXPECT_EQ (h.oneMinusC, 0.83);
    EXPECT_EQ (h.MsOverA, 4.0);
    EXPECT_EQ (h.MsOverAAlpha, 0.0064);
    EXPECT_EQ (h.cMsOverA, 0.68);
    EXPECT_EQ (h.cMsAlphaOverA, 0.001088);
    EXPECT_EQ (h.cMsAlphaOverA2, 0.004352);
    EXPECT_EQ (h.cMsAlpha2OverA2, 6.9632e-06);
    EXPECT_EQ (h.M_n1, 0.0);
    EXPECT_EQ (h.H_n1, 0.0);
    EXPECT_EQ (h.H_d_n1, 0.0);
    EXPECT_EQ (h.cothQ, 0.0);
    EXPECT_FALSE (h.nearZero);
}

TEST (JilesAthertonHysteresis, UnsetSolverReturnsThePreviousMagnetisation)
{
    JilesAthertonHysteresis h;
    h.M_n1 = 0.37;

    // Neither the field nor its derivative affects the result when no iteration runs.
    EXPECT_EQ ((h.*h.solver) (0.8, 1200.0), 0.37);
    EXPECT_EQ ((h.*h.solver) (-0.5, -40.0), 0.37);
}

// Mode 2 maps to four Newton-Raphson iterations and mode 3 to eight. Every other value, including
// 4, 5 and negative ones, falls back to RK2 with the iteration count set to 0.
TEST (JilesAthertonHysteresis, SolverModeTable)
{
    struct Case { int mode; Solver solver; int iterations; };
    const Case cases[] {
        { 0, &JilesAthertonHysteresis::solveRungeKutta2, 0 },
        { 1, &JilesAthertonHysteresis::solveRungeKutta4, 0 },
        { 2, &JilesAthertonHysteresis::solveNewtonRaphson, 4 },
        { 3, &JilesAthertonHysteresis::solveNewtonRaphson, 8 },
        { 4, &JilesAthertonHysteresis::solveRungeKutta2, 0 },
        { 5, &JilesAthertonHysteresis::solveRungeKutta2, 0 },
        { -1, &JilesAthertonHysteresis::solveRungeKutta2, 0 },
    };

    for (const auto& c : cases)
    {
        // Start from a different mode so that every field has to be set, not just left alone.
        JilesAthertonHysteresis h;
        h.setSolver (c.mode == 3 ? 1 : 3);
        h.setSolver (c.mode);

        EXPECT_TRUE (h.solver == c.solver) << "mode " << c.mode;
        EXPECT_EQ (h.N_iter, c.iterations) << "mode " << c.mode;

        // Setting the same mode a second time must leave the pointer and count unchanged.
        h.setSolver (c.mode);
        EXPECT_TRUE (h.solver == c.solver) << "mode " << c.mode << " repeated";
        EXPECT_EQ (h.N_iter, c.iterations) << "mode " << c.mode << " repeated";
    }
}

TEST (JilesAthertonHysteresis, SampleRateSetsPeriodThenHalfStep)
{
    JilesAthertonHysteresis h;
    h.M_n1 = 0.1;
    h.H_n1 = 0.2;
    h.H_d_n1 = 0.3;

    // A rate change recomputes fs, T and T_2 only. The three state values set above must survive
    // it.
    h.setSampleRate (96000.0);

    EXPECT_EQ (h.fs, 96000.0);
    EXPECT_EQ (h.T, 1.0 / 96000.0);
    EXPECT_EQ (h.T_2, (1.0 / 96000.0) / 1.9);
    EXPECT_EQ (h.M_n1, 0.1);
    EXPECT_EQ (h.H_n1, 0.2);
    EXPECT_EQ (h.H_d_n1, 0.3);
}

TEST (JilesAthertonHysteresis, ParametersDeriveTheModelConstants)
{
    JilesAthertonHysteresis h;
    h.M_n1 = 0.1;
    h.setParameters (0.82f, 0.65f, 0.7f);

    // The float arguments are widened to double here exactly as the object widens them. The exact
    // EXPECT_EQs therefore hold, while the decimal forms need the 1e-7 tolerance.
    const double drive = 0.82f, width = 0.65f, saturation = 0.7f;
    // Worked values: M_s = 0.3 · 1.5 + 0.5 = 0.95, a = 0.95 / (0.82 · 6 + 0.01) = 0.95 / 4.93 ≈
    // 0.1927, and c = √0.35 − 0.01 ≈ 0.5816. k, alpha and upperLimit do not depend on the
    // parameters.
    const double M_s = (1.0 - saturation) * 1.5 + 0.5;
    const double a = M_s / (drive * 6.0 + 0.01);
    const double c = std::sqrt (1.0 - width) - 0.01;

    EXPECT_NEAR (h.M_s, 0.95, 1e-7);
    EXPECT_EQ (h.M_s, M_s);
    EXPECT_EQ (h.a, a);
    EXPECT_NEAR (h.a, 0.95 / 4.93, 1e-7);
    EXPECT_EQ (h.c, c);
    EXPECT_NEAR (h.c, std::sqrt (0.35) - 0.01, 1e-7);
    EXPECT_EQ (h.k, 0.47875);
    EXPECT_EQ (h.upperLimit, 20.0);
    EXPECT_EQ (h.alpha, 0.0016);
    EXPECT_EQ (h.oneMinusC, 1.0 - c);
    EXPECT_EQ (h.MsOverA, M_s / a);
    EXPECT_EQ (h.MsOverAAlpha, (M_s / a) * 0.0016);
    EXPECT_EQ (h.cMsOverA, c * (M_s / a));
    EXPECT_EQ (h.cMsAlphaOverA, c * (M_s / a) * 0.0016);
    EXPECT_EQ (h.cMsAlphaOverA2, c * (M_s / a) * 0.0016 / a);
    EXPECT_EQ (h.cMsAlpha2OverA2, c * (M_s / a) * 0.0016 / a * 0.0016);
    // Changing parameters leaves the previous magnetisation in place.
    EXPECT_EQ (h.M_n1, 0.1);

    // A width above 1 takes the square root of a negative number; nothing guards it here.
    h.setParameters (0.82f, 1.5f, 0.7f);
    EXPECT_TRUE (std::isnan (h.c));
}

TEST (JilesAthertonHysteresis, ZeroFieldGivesZeroFromEverySolver)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        // Each solver is called 16 times with nothing written back. The zero result must hold
        // however the caches change between calls.
        auto h = makeMachineChannel (mode, 48000.0);

        for (int i = 0; i < 16; ++i)
            EXPECT_EQ ((h.*h.solver) (0.0, 0.0), 0.0) << "mode " << mode;
    }
}

TEST (JilesAthertonHysteresis, LangevinUsesItsSeriesOnlyStrictlyInsideTheBound)
{
    // With the default a = 0.25 and M = 0, Q = 4 H exactly.
    struct Case { double Q; bool nearZero; };
    // The series branch applies only for |Q| strictly below 0.001, so ±0.001 itself takes the coth
    // form.
    const Case cases[] { { 0.0009, true }, { -0.0009, true }, { 0.001, false }, { -0.001, false }, { 0.5, false } };

    for (const auto& c : cases)
    {
        JilesAthertonHysteresis h;
        // Dividing Q by 4 and scaling by 1/a = 4 are both exact in binary, which is what lets the
        // ASSERT_EQ on Q below hold exactly.
        h.magnetisationDerivative (0.0, c.Q / 4.0, 1.0);

        ASSERT_EQ (h.Q, c.Q);
        EXPECT_EQ (h.nearZero, c.nearZero) << "Q " << c.Q;
        EXPECT_EQ (h.cothQ, 1.0 / std::tanh (c.Q)) << "coth is formed on both branches";

        // Near zero, L ≈ Q/3 and L' = 1/3. Otherwise L = coth Q − 1/Q and L' = 1/Q² − coth²Q + 1.
        const double L = c.nearZero ? c.Q / 3.0 : h.cothQ - 1.0 / c.Q;
        const double L_prime = c.nearZero ? 1.0 / 3.0 : 1.0 / (c.Q * c.Q) - h.cothQ * h.cothQ + 1.0;
        EXPECT_EQ (h.M_diff, h.M_s * L) << "Q " << c.Q;
        EXPECT_EQ (h.L_prime, L_prime) << "Q " << c.Q;
    }
}

TEST (JilesAthertonHysteresis, DirectionAndIrreversibleSwitch)
{
    // With H = 0.1 and a = 0.25, Q is about 0.4, and M_s·L(Q) = coth 0.4 − 2.5 ≈ 0.13. So M = 0
    // lies below that value and M = 0.5 above it. delta_M is 1 exactly when the field direction
    // points from M toward it. A NaN derivative gives 0 for both delta and delta_M.
    struct Case { double M; double H_d; double delta; double delta_M; };
    const Case cases[] {
        { 0.0, 0.0, 1.0, 1.0 },      // a field that holds still counts as rising
        { 0.0, -0.0, 1.0, 1.0 },     // so does minus zero
        { 0.0, -1.0, -1.0, 0.0 },    // falling while below the anhysteretic curve: reversible only
        { 0.5, -1.0, -1.0, 1.0 },    // falling while above it
        { 0.5, 1.0, 1.0, 0.0 },
        { 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        JilesAthertonHysteresis h;
        h.magnetisationDerivative (c.M, 0.1, c.H_d);

        EXPECT_EQ (h.delta, c.delta) << "M " << c.M << " H_d " << c.H_d;
        EXPECT_EQ (h.delta_M, c.delta_M) << "M " << c.M << " H_d " << c.H_d;
        // When delta_M is 0 the irreversible weight is 0, and otherwise it is 1 − c.
        EXPECT_EQ (h.irreversibleWeight, h.oneMinusC * c.delta_M);
    }
}

TEST (JilesAthertonHysteresis, NewtonRaphsonSolversAgreeWithEachOtherNotWithRungeKutta)
{
    // A 1 kHz sine at four times 44.1 kHz, as a machine runs with 4x oversampling.
    constexpr double rate = 176400.0;
    // The sine is called with 1000 Hz, 0.3, the rate and 8820 samples. At 176.4 kHz that is 50 ms,
    // or 50 cycles.
    const auto input = TapeTestSignals::sine (1000.0, 0.3, rate, 8820);

    std::vector<std::vector<double>> outputs;

    for (const int mode : { 0, 1, 2, 3 })
    {
        auto h = makeMachineChannel (mode, rate);
        outputs.push_back (runChannel (h, input));
    }

    const auto& rk2 = outputs[0];
    const auto& rk4 = outputs[1];
    const auto& nr4 = outputs[2];
    const auto& nr8 = outputs[3];
    // The RK4 peak is the scale for every tolerance below.
    const double peak = peakOf (rk4);

    EXPECT_GT (peak, 0.1);
    // RK2 stays within 0.1 % of RK4. Newton-Raphson at 4 and at 8 iterations agrees within one
    // part per million, so 4 iterations already settle this signal.
    EXPECT_LT (largestDifference (rk2, rk4), 1e-3 * peak);
    EXPECT_LT (largestDifference (nr4, nr8), 1e-6 * peak);

    // The half step of T/1.9 lets the Newton-Raphson solvers run a few per cent hot.
    EXPECT_GT (largestDifference (nr4, rk4), 1e-2 * peak);
    EXPECT_GT (peakOf (nr4), 1.02 * peak);
    EXPECT_LT (peakOf (nr4), 1.08 * peak);
}

// Each lane must match its own scalar run to 1e-9 of its peak. The right lane is voiced
// differently (drive 1.15, width 0.1), so any mixing between lanes would exceed that.
TEST (JilesAthertonHysteresis, PairedSolverMatchesTheScalarSolver)
{
    constexpr double rate = 8.0 * 48000.0;
    const auto left = TapeTestSignals::musicLike (rate, 48000, 1);
    const auto right = TapeTestSignals::musicLike (rate, 48000, 2);

    for (const int mode : { 2, 3 })
    {
        auto scalarLeft = makeMachineChannel (mode, rate);
        auto scalarRight = makeMachineChannel (mode, rate);
        scalarRight.setParameters (1.15f, 0.1f, 0.7f);
        const auto expectedLeft = runChannel (scalarLeft, left);
        const auto expectedRight = runChannel (scalarRight, right);

        auto pairLeft = makeMachineChannel (mode, rate);
        auto pairRight = makeMachineChannel (mode, rate);
        pairRight.setParameters (1.15f, 0.1f, 0.7f);
        std::vector<double> outLeft, outRight;
        runPair (pairLeft, pairRight, left, right, outLeft, outRight);

        EXPECT_LT (largestDifference (outLeft, expectedLeft), 1e-9 * peakOf (expectedLeft)) << "mode " << mode;
        EXPECT_LT (largestDifference (outRight, expectedRight), 1e-9 * peakOf (expectedRight)) << "mode " << mode;

        // The caches hold what the last evaluation left, as the scalar solver's do.
        EXPECT_EQ (pairLeft.nearZero, scalarLeft.nearZero);
        EXPECT_EQ (pairLeft.delta, scalarLeft.delta);
        EXPECT_EQ (pairLeft.delta_M, scalarLeft.delta_M);
        EXPECT_NEAR (pairLeft.Q, scalarLeft.Q, 1e-9);
        EXPECT_NEAR (pairLeft.cothQ, scalarLeft.cothQ, 1e-9 * std::abs (scalarLeft.cothQ));
        EXPECT_NEAR (pairRight.L_prime, scalarRight.L_prime, 1e-9);
        EXPECT_NEAR (pairRight.denominator, scalarRight.denominator, 1e-9);
    }
}

TEST (JilesAthertonHysteresis, PairedSolverHandlesTheEdgesLikeTheScalarOne)
{
    // No iterations: the previous magnetisation comes back; a zero field stays at zero; a NaN
    // constant gives NaN in its own lane only.
    JilesAthertonHysteresis a, b;
    a.setSolver (2);
    b.setSolver (2);
    // setSolver(2) set four iterations, and forcing zero afterwards tests the no-iteration path of
    // the pair.
    a.N_iter = 0;
    b.N_iter = 0;
    a.M_n1 = 0.25;
    b.M_n1 = -25.0;

    // The outputs are preset to 1.0, so a lane that did not write its result would show up.
    double Ma = 1.0, Mb = 1.0;
    JilesAthertonHysteresis::solveNewtonRaphsonPair (a, 0.3, 100.0, b, -0.3, -100.0, Ma, Mb);
    EXPECT_EQ (Ma, 0.25);
    EXPECT_EQ (Mb, -25.0);

    auto zeroLeft = makeMachineChannel (2, 48000.0);
    auto nanRight = makeMachineChannel (2, 48000.0);
    // A width of 1.5 makes c NaN, as the parameter test shows. The left lane must still return
    // exactly 0.
    nanRight.setParameters (0.82f, 1.5f, 0.7f);
    JilesAthertonHysteresis::solveNewtonRaphsonPair (zeroLeft, 0.0, 0.0, nanRight, 0.1, 10.0, Ma, Mb);
    EXPECT_EQ (Ma, 0.0);
    EXPECT_TRUE (std::isnan (Mb));
}

namespace
{
    // The machine slot's stepping of a pair before it had a block entry point: one paired solve
    // per sample, screened and written back by the owner, the samples as floats.
    void runPairSampleBySample (JilesAthertonHysteresis& first, float* firstSamples,
                                JilesAthertonHysteresis& second, float* secondSamples, size_t numSamples)
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            // Samples are widened to double for the solve, screened, and written back in place as
            // floats. The buffers therefore hold output after the call.
            const auto xf = static_cast<double> (firstSamples[i]);
            const auto xs = static_cast<double> (secondSamples[i]);
            const double H_df = first.H_d_n1 * -0.8 + (xf - first.H_n1) * (1.8 / first.T);
            const double H_ds = second.H_d_n1 * -0.8 + (xs - second.H_n1) * (1.8 / second.T);
            double Mf = 0.0, Ms = 0.0;
            JilesAthertonHysteresis::solveNewtonRaphsonPair (first, xf, H_df, second, xs, H_ds, Mf, Ms);
            Mf = JilesAthertonHysteresis::screened (Mf, first.upperLimit);
            Ms = JilesAthertonHysteresis::screened (Ms, second.upperLimit);

            first.M_n1 = Mf;
            first.H_n1 = JilesAthertonHysteresis::carried (xf);
            first.H_d_n1 = JilesAthertonHysteresis::carried (H_df);
            second.M_n1 = Ms;
            second.H_n1 = JilesAthertonHysteresis::carried (xs);
            second.H_d_n1 = JilesAthertonHysteresis::carried (H_ds);
            firstSamples[i] = static_cast<float> (Mf);
            secondSamples[i] = static_cast<float> (Ms);
        }
    }

    // Bitwise, so that a NaN compares equal to the same NaN and -0 differs from +0.
    uint64_t bitsOf (double x) { return std::bit_cast<uint64_t> (x); }

    // Compares the fourteen double fields bit for bit through member pointers, then nearZero. A
    // failure names a field by its index in the array.
    void expectSameStateAndCaches (const JilesAthertonHysteresis& expected, const JilesAthertonHysteresis& actual)
    {
        const double JilesAthertonHysteresis::* fields[] = {
            &JilesAthertonHysteresis::M_n1, &JilesAthertonHysteresis::H_n1, &JilesAthertonHysteresis::H_d_n1,
            &JilesAthertonHysteresis::Q, &JilesAthertonHysteresis::M_diff, &JilesAthertonHysteresis::delta,
            &JilesAthertonHysteresis::delta_M, &JilesAthertonHysteresis::L_prime,
            &JilesAthertonHysteresis::irreversibleWeight, &JilesAthertonHysteresis::irreversibleDivisor,
            &JilesAthertonHysteresis::irreversibleTerm, &JilesAthertonHysteresis::reversibleTerm,
            &JilesAthertonHysteresis::denominator, &JilesAthertonHysteresis::cothQ
        };

        for (size_t f = 0; f < std::size (fields); ++f)
            EXPECT_EQ (bitsOf (expected.*fields[f]), bitsOf (actual.*fields[f])) << "field " << f;

        EXPECT_EQ (expected.nearZero, actual.nearZero);
    }
}

TEST (JilesAthertonHysteresis, BlockOfPairsMatchesSampleBySampleToTheBit)
{
    // Music through both Newton-Raphson depths, in stereo (the right channel voiced differently, or
    // with a broken width so its lane goes NaN and the guard zeroes it) and in mono (the left channel
    // paired with itself), and with hostile samples (NaN, infinities, huge and runaway-sized values)
    // so that the guard's every branch is taken. Uneven block lengths, an empty one among them, so
    // the state and caches must carry across block boundaries exactly.
    struct Case { int mode; bool mono; float rightWidth; bool hostile; };
    // The width 1.5 case gives the right lane a NaN constant. The mono cases pass the left channel
    // as both lanes.
    const Case cases[] = { { 2, false, 0.4f, false }, { 3, false, 0.4f, false }, { 2, false, 1.5f, false },
                           { 2, true, 0.65f, false }, { 3, true, 0.65f, false },
                           { 2, false, 0.4f, true }, { 2, true, 0.65f, true } };
    // One value of each kind per lane, placed far enough apart that the state recovers between
    // them.
    const float hostileSamples[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f, 40.0f, -40.0f };
    // The lengths sum to 64 + 1 + 0 + 257 + 13 + 512 + 353 = 1200, matching the 1200 samples
    // generated below. The ASSERT_EQ after the loop checks that.
    const size_t blockLengths[] = { 64, 1, 0, 257, 13, 512, 353 };
    constexpr double rate = 48000.0 * 4.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << (c.mono ? " mono" : " stereo") << " width " << c.rightWidth
                                         << (c.hostile ? " hostile" : ""));

        auto referenceLeft = makeMachineChannel (c.mode, rate);
        auto referenceRight = makeMachineChannel (c.mode, rate);
        referenceRight.setParameters (0.5f, c.rightWidth, 0.3f);
        // The block objects are copied before any processing, so both paths start from identical
        // state and caches.
        auto blockLeft = referenceLeft;
        auto blockRight = referenceRight;

        const auto left = TapeTestSignals::musicLike (rate, 1200, 3);
        const auto right = TapeTestSignals::musicLike (rate, 1200, 8);
        std::vector<float> referenceL, referenceR;

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Scaling by 4 pushes the model toward saturation before the samples are narrowed to
            // float.
            referenceL.push_back (static_cast<float> (4.0 * left[i]));
            referenceR.push_back (static_cast<float> (4.0 * right[i]));
        }

        if (c.hostile)
        {
            for (size_t j = 0; j < std::size (hostileSamples); ++j)
            {
                // Left gets the values at samples 100, 250, up to 1000, and right gets them in
                // reverse order at 170 to 1070, so the two lanes never go hostile on the same
                // sample.
                referenceL[100 + 150 * j] = hostileSamples[j];
                referenceR[170 + 150 * j] = hostileSamples[std::size (hostileSamples) - 1 - j];
            }
        }

        auto blockL = referenceL;
        auto blockR = referenceR;
        // In mono, both lanes alias one object and one buffer. The block routine must then give
        // the same bits as the sample loop, even with its two references naming the same channel.
        // referenceRight and blockRight stay untouched, so their comparison still passes.
        auto& referenceSecond = c.mono ? referenceLeft : referenceRight;
        auto& blockSecond = c.mono ? blockLeft : blockRight;
        auto* referenceSecondSamples = c.mono ? referenceL.data() : referenceR.data();
        auto* blockSecondSamples = c.mono ? blockL.data() : blockR.data();

        size_t start = 0;

        for (const auto length : blockLengths)
        {
            runPairSampleBySample (referenceLeft, referenceL.data() + start,
                                   referenceSecond, referenceSecondSamples + start, length);
            JilesAthertonHysteresis::solveNewtonRaphsonPairBlock (blockLeft, blockL.data() + start,
                                                                  blockSecond, blockSecondSamples + start,
                                                                  length, 0.8);
            start += length;

            // State is checked after every block, including the empty one, so an empty call must
            // change nothing.
            expectSameStateAndCaches (referenceLeft, blockLeft);
            expectSameStateAndCaches (referenceRight, blockRight);
        }

        ASSERT_EQ (start, referenceL.size());
        size_t differing = 0;

        // Outputs are compared as raw float bits, so a NaN at the same position matches and −0
        // differs from +0.
        for (size_t i = 0; i < start; ++i)
            differing += (size_t) (std::bit_cast<uint32_t> (referenceL[i]) != std::bit_cast<uint32_t> (blockL[i]))
                       + (size_t) (std::bit_cast<uint32_t> (referenceR[i]) != std::bit_cast<uint32_t> (blockR[i]));

        EXPECT_EQ (differing, 0u);

        // The material must really drive the model: saturation on the left, and in the broken
        // case a zeroed right channel.
        EXPECT_GT (*std::max_element (blockL.begin(), blockL.end()), 0.5f);

        if (c.rightWidth > 1.0f)
        {
            EXPECT_EQ (*std::max_element (blockR.begin(), blockR.end()), 0.0f);
        }
    }
}

TEST (JilesAthertonHysteresis, ResetClearsThePreviousSampleOnly)
{
    // Mode 2 sets four iterations, which reset must keep.
    auto h = makeMachineChannel (2, 96000.0);
    runChannel (h, TapeTestSignals::sine (500.0, 0.5, 96000.0, 300));
    ASSERT_NE (h.M_n1, 0.0);

    h.reset();

    EXPECT_EQ (h.M_n1, 0.0);
    EXPECT_EQ (h.H_n1, 0.0);
    EXPECT_EQ (h.H_d_n1, 0.0);
    EXPECT_EQ (h.cothQ, 0.0);
    EXPECT_FALSE (h.nearZero);
    EXPECT_EQ (h.fs, 96000.0);
    EXPECT_EQ (h.N_iter, 4);
    // The saturation 0.7f is widened the same way setParameters widens it, so the comparison is
    // exact.
    EXPECT_EQ (h.M_s, (1.0 - (double) 0.7f) * 1.5 + 0.5);
}
