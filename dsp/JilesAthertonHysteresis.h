#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

// The solver modes of the hysteresis model, passed as a plain int; any other value acts as RK2.
namespace HysteresisSolver
{
    enum Mode : int
    {
        RK2 = 0,
        RK4 = 1,
        NR4 = 2,
        NR8 = 3
    };
}

// One channel of magnetic tape saturation: the Jiles-Atherton equation of magnetisation under a
// field, with the Langevin curve as its anhysteretic, integrated sample by sample in double.
//
// The owner drives the object directly: it forms the field derivative from T and the previous
// sample, calls the selected solver through `solver`, screens the result against `upperLimit`
// and writes the accepted values back into M_n1, H_n1 and H_d_n1. That is why the state is public.
class JilesAthertonHysteresis
{
public:
    using Solver = double (JilesAthertonHysteresis::*) (double H, double H_d) noexcept;

    JilesAthertonHysteresis() noexcept = default;

    /** Sets the rate the model runs at (the oversampled rate). Keeps the previous-sample state. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Derives the model's constants from the machine's three controls. Keeps the previous-sample state. */
    void setParameters (float drive, float width, float saturation) noexcept;

    /** Selects the solver by HysteresisSolver mode; any other value selects RK2. */
    void setSolver (int mode) noexcept;

    /** Clears the previous-sample state. */
    void reset() noexcept;

    /** dM/dt at (M, H, H_d). Leaves its intermediate values in the cached fields below, where the
        Newton-Raphson step picks them up. */
    double magnetisationDerivative (double M, double H, double H_d) noexcept;

    // The solvers: each returns the magnetisation for the field H and its derivative H_d, reading
    // but never writing the previous-sample state.
    double solveRungeKutta2 (double H, double H_d) noexcept;
    double solveRungeKutta4 (double H, double H_d) noexcept;
    double solveNewtonRaphson (double H, double H_d) noexcept;

    /** Solves one sample of two independent channels at once with the Newton-Raphson solver, both
        channels side by side in one SIMD register, so the two long dependency chains overlap.
        Both objects must have the Newton-Raphson solver selected with the same N_iter. Returns
        what solveNewtonRaphson would return for each (to within a few units in the last place of
        the intermediate steps) and leaves each object's cached fields as its last evaluation set
        them. */
    static void solveNewtonRaphsonPair (JilesAthertonHysteresis& first, double H_first, double H_d_first,
                                        JilesAthertonHysteresis& second, double H_second, double H_d_second,
                                        double& M_first, double& M_second) noexcept;

    /** The owner's guard on a solved magnetisation: one that is not finite, or has run past the
        limit in either direction, starts again from zero. Anything else passes to the bit. */
    static double screened (double M, double limit) noexcept
    {
        return std::abs (M) <= limit ? M : 0.0;
    }

    /** What the owner keeps of a field or field derivative for the next sample: a value that is not
        finite would poison every sample after it, so it is carried on as zero instead. */
    static double carried (double x) noexcept
    {
        return std::abs (x) <= std::numeric_limits<double>::max() ? x : 0.0;
    }

    /** Runs a block of two channels through solveNewtonRaphsonPair the way the machine slot steps
        them: the field derivative by the alpha transform, the solve, the guard (screened), the
        state write-back (the fields through carried), and the result written over the samples.
        Gives the same samples, state and caches to the bit as doing that sample by sample, but
        builds the pair's constants once and stores the caches once, after the last sample.
        Both objects may be the same one, with both sample pointers the same (a mono block). */
    static void solveNewtonRaphsonPairBlock (JilesAthertonHysteresis& first, float* firstSamples,
                                             JilesAthertonHysteresis& second, float* secondSamples,
                                             std::size_t numSamples, double derivativeAlpha) noexcept;

    /** True when the two objects can be stepped together by solveNewtonRaphsonPair. */
    static bool canSolveAsPair (const JilesAthertonHysteresis& first, const JilesAthertonHysteresis& second) noexcept;

    // Below |Q| of this the Langevin function and its derivatives use their series forms.
    static constexpr double nearZeroBound = 0.001;

    // The trapezoidal rule's half step is the period over this rather than over 2: the model was
    // voiced with it.
    static constexpr double halfStepDivisor = 1.9;

    //==============================================================================
    int N_iter = 0;
    Solver solver = &JilesAthertonHysteresis::solveNewtonRaphson;

    double fs = 48000.0;
    double T = 1.0 / 48000.0;
    double T_2 = (1.0 / 48000.0) / halfStepDivisor;

    double M_s = 1.0;
    double a = 0.25;
    double alpha = 0.0016;
    double k = 0.47875;
    double c = 0.17;
    double upperLimit = 20.0;

    double oneMinusC = 0.83;
    double MsOverA = 4.0;
    double MsOverAAlpha = 0.0064;
    double cMsOverA = 0.68;
    double cMsAlphaOverA = 0.001088;
    double cMsAlphaOverA2 = 0.004352;
    double cMsAlpha2OverA2 = 6.9632e-06;

    double M_n1 = 0.0;
    double H_n1 = 0.0;
    double H_d_n1 = 0.0;

    // Cached by every evaluation of dM/dt.
    double Q = 0.0;
    double M_diff = 0.0;
    double delta = 0.0;
    double delta_M = 0.0;
    double L_prime = 0.0;
    double irreversibleWeight = 0.0;
    double irreversibleDivisor = 0.0;
    double irreversibleTerm = 0.0;
    double reversibleTerm = 0.0;
    double denominator = 0.0;
    double cothQ = 0.0;
    bool nearZero = false;
};
