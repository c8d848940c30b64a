// The tape machines: the hysteresis solver per sample for each mode, the production Newton-Raphson
// path against a plain scalar form of the model, the paired solver per sample against its block
// entry point, and one machine and the whole bank per second of stereo audio at each oversampling
// index.

#include <benchmark/benchmark.h>

#include "dsp/JilesAthertonHysteresis.h"
#include "dsp/TapeMachineBank.h"
#include "dsp/TapeMachineSlot.h"
#include "tests/dsp/TapeTestSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    //==============================================================================
    // The model written out plainly, one operation after another, with a division wherever the
    // equations divide: the yardstick for the production solver's speed and results.
    struct ReferenceHysteresis
    {
        double T = 1.0 / 48000.0, T_2 = T / 1.9;
        double M_s = 1.0, a = 0.25, alpha = 0.0016, k = 0.47875, c = 0.17, upperLimit = 20.0;
        double oneMinusC = 0.83, MsOverA = 4.0, MsOverAAlpha = 0.0064, cMsOverA = 0.68;
        double cMsAlphaOverA = 0.001088, cMsAlphaOverA2 = 0.004352, cMsAlpha2OverA2 = 6.9632e-06;
        double M_n1 = 0.0, H_n1 = 0.0, H_d_n1 = 0.0;
        double Q = 0.0, M_diff = 0.0, delta = 0.0, delta_M = 0.0, L_prime = 0.0;
        double irreversibleWeight = 0.0, irreversibleDivisor = 0.0, irreversibleTerm = 0.0;
        double reversibleTerm = 0.0, denominator = 0.0, cothQ = 0.0;
        bool nearZero = false;
        int N_iter = 4;

        void setSampleRate (double fs)
        {
            T = 1.0 / fs;
            T_2 = T / 1.9;
        }

        void setParameters (float drive, float width, float saturation)
        {
            M_s = (1.0 - (double) saturation) * 1.5 + 0.5;
            a = M_s / ((double) drive * 6.0 + 0.01);
            c = std::sqrt (1.0 - (double) width) - 0.01;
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

        static double sign (double x) { return (double) ((x > 0.0) - (x < 0.0)); }

        double f (double M, double H, double H_d)
        {
            Q = (alpha * M + H) / a;
            cothQ = 1.0 / std::tanh (Q);
            nearZero = Q > -0.001 && Q < 0.001;
            const double L = nearZero ? Q / 3.0 : cothQ - 1.0 / Q;
            M_diff = M_s * L - M;
            delta = H_d >= 0.0 ? 1.0 : (H_d < 0.0 ? -1.0 : 0.0);
            delta_M = sign (M_diff) == sign (delta) ? 1.0 : 0.0;
            L_prime = nearZero ? 1.0 / 3.0 : 1.0 / (Q * Q) - cothQ * cothQ + 1.0;
            irreversibleWeight = oneMinusC * delta_M;
            irreversibleDivisor = delta * oneMinusC * k - M_diff * alpha;
            irreversibleTerm = irreversibleWeight * M_diff / irreversibleDivisor;
            reversibleTerm = cMsOverA * L_prime;
            denominator = 1.0 - L_prime * cMsAlphaOverA;
            return (reversibleTerm + irreversibleTerm) * H_d / denominator;
        }

        double solveNewtonRaphson (double H, double H_d)
        {
            const double f_prev = f (M_n1, H_n1, H_d_n1);
            double M = M_n1;

            if (N_iter <= 0)
                return M;

            for (int i = 0; i < N_iter; ++i)
            {
                const double f_cur = f (M, H, H_d);
                const double L_prime2 = nearZero ? Q * (-2.0 / 15.0)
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
    };

    //==============================================================================
    // Both channels of programme material at eight times 48 kHz, after the first machine's input gain.
    constexpr double solverRate = 8.0 * 48000.0;
    constexpr int chunk = 4096;

    struct Material
    {
        std::vector<double> left = TapeTestSignals::musicLike (solverRate, 1 << 16, 1);
        std::vector<double> right = TapeTestSignals::musicLike (solverRate, 1 << 16, 2);
    };

    const Material& material()
    {
        static const Material m;
        return m;
    }

    template <typename Model>
    void setUpChannel (Model& h)
    {
        h.setParameters (0.82f, 0.65f, 0.7f);
        h.setSampleRate (solverRate);
    }

    // The machine's per-sample step: alpha-transform derivative, solver, guard, state.
    template <typename Model, typename Solve>
    inline double step (Model& h, double x, Solve&& solve)
    {
        const double H_d = h.H_d_n1 * -0.8 + (x - h.H_n1) * (1.8 / h.T);
        const double M = JilesAthertonHysteresis::screened (solve (h, x, H_d), h.upperLimit);
        h.M_n1 = M;
        h.H_n1 = JilesAthertonHysteresis::carried (x);
        h.H_d_n1 = JilesAthertonHysteresis::carried (H_d);
        return M;
    }

    void runReference (ReferenceHysteresis (&h)[2], size_t start, double* outLeft, double* outRight)
    {
        const auto& m = material();
        const auto solve = [] (ReferenceHysteresis& r, double x, double H_d) { return r.solveNewtonRaphson (x, H_d); };

        for (size_t i = 0; i < (size_t) chunk; ++i)
        {
            outLeft[i] = step (h[0], m.left[start + i], solve);
            outRight[i] = step (h[1], m.right[start + i], solve);
        }
    }

    // One stereo sample as the machine slot steps it with the paired solver: the field derivative
    // by the alpha transform, the solve, the guard and the write-back of the accepted values.
    void stepPair (JilesAthertonHysteresis (&h)[2], double xl, double xr, double& Ml, double& Mr)
    {
        const double H_dl = h[0].H_d_n1 * -0.8 + (xl - h[0].H_n1) * (1.8 / h[0].T);
        const double H_dr = h[1].H_d_n1 * -0.8 + (xr - h[1].H_n1) * (1.8 / h[1].T);
        JilesAthertonHysteresis::solveNewtonRaphsonPair (h[0], xl, H_dl, h[1], xr, H_dr, Ml, Mr);
        Ml = JilesAthertonHysteresis::screened (Ml, h[0].upperLimit);
        Mr = JilesAthertonHysteresis::screened (Mr, h[1].upperLimit);
        h[0].M_n1 = Ml;
        h[0].H_n1 = JilesAthertonHysteresis::carried (xl);
        h[0].H_d_n1 = JilesAthertonHysteresis::carried (H_dl);
        h[1].M_n1 = Mr;
        h[1].H_n1 = JilesAthertonHysteresis::carried (xr);
        h[1].H_d_n1 = JilesAthertonHysteresis::carried (H_dr);
    }

    // The production path as the machine slot runs a stereo block: the paired Newton-Raphson
    // solver for both channels, the other modes through the selected scalar solver.
    void runProduction (JilesAthertonHysteresis (&h)[2], size_t start, double* outLeft, double* outRight)
    {
        const auto& m = material();

        if (JilesAthertonHysteresis::canSolveAsPair (h[0], h[1]))
        {
            for (size_t i = 0; i < (size_t) chunk; ++i)
            {
                stepPair (h, m.left[start + i], m.right[start + i], outLeft[i], outRight[i]);
            }

            return;
        }

        const auto solve = [] (JilesAthertonHysteresis& j, double x, double H_d) { return (j.*j.solver) (x, H_d); };

        for (size_t i = 0; i < (size_t) chunk; ++i)
            outLeft[i] = step (h[0], m.left[start + i], solve);

        for (size_t i = 0; i < (size_t) chunk; ++i)
            outRight[i] = step (h[1], m.right[start + i], solve);
    }

    // Times each run itself: the library's rate counters can only show the inverse with a unit of seconds.
    struct Stopwatch
    {
        template <typename Fn>
        void time (Fn&& fn)
        {
            const auto start = std::chrono::steady_clock::now();
            fn();
            elapsed += std::chrono::steady_clock::now() - start;
        }

        double nanosecondsPer (double items) const
        {
            return std::chrono::duration<double, std::nano> (elapsed).count() / items;
        }

        std::chrono::steady_clock::duration elapsed {};
    };

    //==============================================================================
    // args: solver mode. Time per sample of one channel.
    // Times a two-channel run over successive chunks of the material and reports ns per sample.
    template <typename Run>
    void timeOverMaterial (benchmark::State& state, Run&& run)
    {
        std::vector<double> left (chunk), right (chunk);
        Stopwatch stopwatch;
        size_t start = 0;

        for (auto _ : state)
        {
            stopwatch.time ([&] { run (start, left.data(), right.data()); });
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            start = (start + chunk) % material().left.size();
        }

        state.SetItemsProcessed (state.iterations() * 2 * chunk);
        state.counters["ns_per_sample"] = stopwatch.nanosecondsPer ((double) state.iterations() * 2 * chunk);
    }

    void hysteresisSolverPerSample (benchmark::State& state)
    {
        JilesAthertonHysteresis h[2];

        for (auto& channel : h)
        {
            setUpChannel (channel);
            channel.setSolver ((int) state.range (0));
        }

        timeOverMaterial (state, [&] (size_t start, double* left, double* right) { runProduction (h, start, left, right); });
    }

    // The plain scalar model in the same harness, for comparison with mode 2 above.
    void hysteresisReferenceNR4PerSample (benchmark::State& state)
    {
        ReferenceHysteresis h[2];

        for (auto& channel : h)
            setUpChannel (channel);

        timeOverMaterial (state, [&] (size_t start, double* left, double* right) { runReference (h, start, left, right); });
    }

    // The reference and the production NR4 path take turns on the same material, so both see the
    // same machine load; reports both times, the speed-up and the largest difference between their
    // outputs relative to the signal's peak.
    void hysteresisNR4SpeedUp (benchmark::State& state)
    {
        ReferenceHysteresis reference[2];
        JilesAthertonHysteresis production[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            setUpChannel (reference[ch]);
            setUpChannel (production[ch]);
            production[ch].setSolver (HysteresisSolver::NR4);
        }

        std::vector<double> refLeft (chunk), refRight (chunk), prodLeft (chunk), prodRight (chunk);
        Stopwatch referenceTime, productionTime;
        double largestDifference = 0.0, peak = 0.0;
        size_t start = 0;

        for (auto _ : state)
        {
            referenceTime.time ([&] { runReference (reference, start, refLeft.data(), refRight.data()); });
            productionTime.time ([&] { runProduction (production, start, prodLeft.data(), prodRight.data()); });

            for (size_t i = 0; i < (size_t) chunk; ++i)
            {
                largestDifference = std::max ({ largestDifference, std::abs (prodLeft[i] - refLeft[i]),
                                                std::abs (prodRight[i] - refRight[i]) });
                peak = std::max ({ peak, std::abs (refLeft[i]), std::abs (refRight[i]) });
            }

            start = (start + chunk) % material().left.size();
        }

        const double samples = (double) state.iterations() * 2 * chunk;
        const double referenceNs = referenceTime.nanosecondsPer (samples);
        const double productionNs = productionTime.nanosecondsPer (samples);

        state.counters["reference_ns"] = referenceNs;
        state.counters["production_ns"] = productionNs;
        state.counters["speedup"] = referenceNs / productionNs;
        state.counters["max_rel_difference"] = peak > 0.0 ? largestDifference / peak : 0.0;
    }

    // The machine slot's NR4 stereo step as it ran before the block entry point (one paired solve
    // per sample through the call) against solveNewtonRaphsonPairBlock, taking turns on the same
    // float material in blocks of 512, a 64-sample host block at eight times oversampling. Reports
    // both times per sample, the speed-up, and how many output samples differ (it must be none).
    void hysteresisPairBlockSpeedUp (benchmark::State& state)
    {
        constexpr size_t blockSize = 512;
        JilesAthertonHysteresis perSample[2], block[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            setUpChannel (perSample[ch]);
            setUpChannel (block[ch]);
            perSample[ch].setSolver (HysteresisSolver::NR4);
            block[ch].setSolver (HysteresisSolver::NR4);
        }

        std::vector<float> sampleLeft (chunk), sampleRight (chunk), blockLeft (chunk), blockRight (chunk);
        Stopwatch perSampleTime, blockTime;
        double differing = 0.0;
        size_t start = 0;

        for (auto _ : state)
        {
            const auto& m = material();

            for (size_t i = 0; i < (size_t) chunk; ++i)
            {
                sampleLeft[i] = blockLeft[i] = static_cast<float> (m.left[start + i]);
                sampleRight[i] = blockRight[i] = static_cast<float> (m.right[start + i]);
            }

            perSampleTime.time ([&]
            {
                for (size_t b = 0; b < (size_t) chunk; b += blockSize)
                {
                    for (size_t i = b; i < b + blockSize; ++i)
                    {
                        double Ml = 0.0, Mr = 0.0;
                        stepPair (perSample, sampleLeft[i], sampleRight[i], Ml, Mr);
                        sampleLeft[i] = static_cast<float> (Ml);
                        sampleRight[i] = static_cast<float> (Mr);
                    }
                }
            });

            blockTime.time ([&]
            {
                for (size_t b = 0; b < (size_t) chunk; b += blockSize)
                    JilesAthertonHysteresis::solveNewtonRaphsonPairBlock (block[0], blockLeft.data() + b,
                                                                          block[1], blockRight.data() + b, blockSize, 0.8);
            });

            for (size_t i = 0; i < (size_t) chunk; ++i)
                differing += (sampleLeft[i] != blockLeft[i]) + (sampleRight[i] != blockRight[i]);

            start = (start + chunk) % material().left.size();
        }

        const double samples = (double) state.iterations() * 2 * chunk;
        const double perSampleNs = perSampleTime.nanosecondsPer (samples);
        const double blockNs = blockTime.nanosecondsPer (samples);

        state.counters["per_sample_ns"] = perSampleNs;
        state.counters["block_ns"] = blockNs;
        state.counters["speedup"] = perSampleNs / blockNs;
        state.counters["differing_samples"] = differing;
    }

    //==============================================================================
    // About one second of stereo programme material per iteration, in whole blocks of the host's
    // size: JUCE's convolution costs more when blocks stop lining up with its partitions, and a
    // host sends blocks of one size.
    struct Programme
    {
        Programme (double rate, int blockSize)
            : buffer (2, blockSize),
              numBlocks ((int) std::ceil (rate / blockSize)),
              seconds (numBlocks * blockSize / rate),
              left (TapeTestSignals::musicLike (rate, numBlocks * blockSize, 3)),
              right (TapeTestSignals::musicLike (rate, numBlocks * blockSize, 4))
        {
        }

        template <typename Processor>
        void play (Processor& processor)
        {
            // The host's audio thread runs with denormals flushed, as the processor's block callback sets.
            const juce::ScopedNoDenormals noDenormals;
            const int blockSize = buffer.getNumSamples();

            for (int block = 0; block < numBlocks; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    // Full-scale programme: the machine's input gain brings it to the field level.
                    const auto index = (size_t) (block * blockSize + i);
                    buffer.setSample (0, i, (float) (left[index] * 2.5));
                    buffer.setSample (1, i, (float) (right[index] * 2.5));
                }

                processor.process (buffer);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }

        // The share of one core that real-time playback takes, in per cent.
        void report (benchmark::State& state, const Stopwatch& stopwatch) const
        {
            const double audioSeconds = (double) state.iterations() * seconds;
            state.counters["core_share_percent"] = stopwatch.nanosecondsPer (audioSeconds) * 1e-9 * 100.0;
        }

        juce::AudioBuffer<float> buffer;
        int numBlocks;
        double seconds;
        std::vector<double> left, right;
    };

    // args: sample rate, oversampling index, block size
    void machinePerSecond (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto blockSize = (int) state.range (2);

        TapeMachineSlot slot (0, 0);
        slot.setOversamplingIndex ((int) state.range (1));
        slot.prepare (rate, blockSize);
        Programme programme (rate, blockSize);

        Stopwatch stopwatch;

        for (auto _ : state)
            stopwatch.time ([&] { programme.play (slot); });

        programme.report (state, stopwatch);
    }

    // args: sample rate, oversampling index, block size
    void bankPerSecond (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto blockSize = (int) state.range (2);

        TapeMachineBank bank;
        bank.setOversamplingIndex ((int) state.range (1));
        bank.setSolverMode (HysteresisSolver::NR4);
        bank.prepare (rate, blockSize);
        Programme programme (rate, blockSize);

        Stopwatch stopwatch;

        for (auto _ : state)
            stopwatch.time ([&] { programme.play (bank); });

        programme.report (state, stopwatch);
    }
}

BENCHMARK (hysteresisSolverPerSample)
    ->ArgNames ({ "mode" })
    ->DenseRange (0, 3);

BENCHMARK (hysteresisReferenceNR4PerSample);

BENCHMARK (hysteresisNR4SpeedUp)
    ->MinTime (2.0);

BENCHMARK (hysteresisPairBlockSpeedUp)
    ->MinTime (2.0);

BENCHMARK (machinePerSecond)
    ->ArgNames ({ "rate", "os", "block" })
    ->ArgsProduct ({ { 44100, 48000 }, { 0, 1, 2, 3, 4 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (bankPerSecond)
    ->ArgNames ({ "rate", "os", "block" })
    ->ArgsProduct ({ { 44100, 48000 }, { 0, 1, 2, 3, 4 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond);
