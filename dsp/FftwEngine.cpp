#include "dsp/FftwEngine.h"

#include <fftw3.h>

#include <mutex>

#include <juce_dsp/juce_dsp.h>

// JUCE declares its FFT engine interface in juce_FFT.h but defines it only in juce_FFT.cpp. The
// build takes those definitions from the JUCE it compiles against (see dsp/CMakeLists.txt), so they
// are the same class in every translation unit and the engine below joins the one list of engines
// JUCE's FFT chooses from.
namespace juce::dsp
{
#include "JuceFftEngineInterface.inc"
}

namespace
{
    using Complex = juce::dsp::Complex<float>;

    // FFTW's planner and plan destruction are not thread-safe. The copy of FFTW linked into the
    // plug-in is ours alone (no host or other plug-in plans with it), and its plans are made and
    // destroyed on the convolution loader threads of every instance at once: this one lock puts all
    // of them in line. Running a plan takes no lock, so the audio thread never waits on it.
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    // One transform size. FFTW's in-place real transforms with new arrays (JUCE's way) run a
    // buffered solver that takes scratch from fftwf_malloc on every call. Out-of-place plans on
    // aligned arrays need none, so the transforms run out of place into buffers of the engine's own
    // and the result is copied back; the buffered solver copies as much itself. Planned with FFTW_ESTIMATE, as JUCE plans, so the
    // plans (and with them every rounding) are the same in every run. An instance serves one
    // thread at a time: its buffers are shared by its transforms.
    class AlignedFftw final : public juce::dsp::FFT::Instance
    {
    public:
        static constexpr int priority = FftwEngine::priority;

        static AlignedFftw* create (int order)
        {
            auto fft = std::make_unique<AlignedFftw> (order);
            return fft->isComplete() ? fft.release() : nullptr;
        }

        explicit AlignedFftw (int order)
            : size (size_t { 1 } << order),
              real (fftwf_alloc_real (size)),
              spectrum (fftwf_alloc_complex (size / 2 + 1)),
              complexIn (fftwf_alloc_complex (size)),
              complexOut (fftwf_alloc_complex (size))
        {
            if (real == nullptr || spectrum == nullptr || complexIn == nullptr || complexOut == nullptr)
                return;

            const std::scoped_lock lock (plannerLock());
            const auto n = static_cast<int> (size);

            forward = fftwf_plan_dft_1d (n, complexIn, complexOut, FFTW_FORWARD, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_1d (n, complexIn, complexOut, FFTW_BACKWARD, FFTW_ESTIMATE);
            realForward = fftwf_plan_dft_r2c_1d (n, real, spectrum, FFTW_ESTIMATE);
            realInverse = fftwf_plan_dft_c2r_1d (n, spectrum, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        }

        ~AlignedFftw() override
        {
            {
                const std::scoped_lock lock (plannerLock());

                for (auto* plan : { forward, inverse, realForward, realInverse })
                    if (plan != nullptr)
                        fftwf_destroy_plan (plan);
            }

            fftwf_free (real);
            fftwf_free (spectrum);
            fftwf_free (complexIn);
            fftwf_free (complexOut);
        }

        void perform (const Complex* input, Complex* output, bool isInverse) const noexcept override
        {
            const auto n = static_cast<int> (size);
            juce::FloatVectorOperations::copy (reinterpret_cast<float*> (complexIn),
                                               reinterpret_cast<const float*> (input), 2 * n);
            fftwf_execute (isInverse ? inverse : forward);

            if (isInverse)
                juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (output),
                                                       reinterpret_cast<const float*> (complexOut),
                                                       1.0f / static_cast<float> (n), 2 * n);
            else
                juce::FloatVectorOperations::copy (reinterpret_cast<float*> (output),
                                                   reinterpret_cast<const float*> (complexOut), 2 * n);
        }

        void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept override
        {
            if (size == 1)
                return;

            const auto n = static_cast<int> (size);

            if (hasPlannedAlignment (data))
            {
                fftwf_execute_dft_r2c (realForward, data, spectrum);
            }
            else
            {
                juce::FloatVectorOperations::copy (real, data, n);
                fftwf_execute (realForward);
            }

            juce::FloatVectorOperations::copy (data, reinterpret_cast<const float*> (spectrum), spectrumFloats());

            if (! ignoreNegativeFreqs)
            {
                auto* out = reinterpret_cast<Complex*> (data);

                for (int i = n >> 1; i < n; ++i)
                    out[i] = std::conj (out[n - i]);
            }
        }

        void performRealOnlyInverseTransform (float* data) const noexcept override
        {
            const auto n = static_cast<int> (size);

            // The transform overwrites its input, which the result replaces anyway.
            if (hasPlannedAlignment (data))
            {
                fftwf_execute_dft_c2r (realInverse, reinterpret_cast<fftwf_complex*> (data), real);
            }
            else
            {
                juce::FloatVectorOperations::copy (reinterpret_cast<float*> (spectrum), data, spectrumFloats());
                fftwf_execute (realInverse);
            }

            juce::FloatVectorOperations::multiply (data, real, 1.0f / static_cast<float> (n), n);
        }

    private:
        // FFTW runs a plan on arrays other than those it was planned with, out of place as planned,
        // when they share the planned arrays' SIMD alignment; JUCE's audio buffers normally do, which
        // saves copying the caller's data in.
        bool hasPlannedAlignment (float* data) const noexcept
        {
            return fftwf_alignment_of (data) == fftwf_alignment_of (real);
        }

        // The non-negative frequencies, n / 2 + 1 complex values: a one-point transform has one.
        int spectrumFloats() const noexcept { return 2 * static_cast<int> (size / 2 + 1); }

        bool isComplete() const noexcept
        {
            return forward != nullptr && inverse != nullptr && realForward != nullptr && realInverse != nullptr;
        }

        size_t size;
        float* real;
        fftwf_complex* spectrum;
        fftwf_complex* complexIn;
        fftwf_complex* complexOut;
        fftwf_plan forward = nullptr, inverse = nullptr, realForward = nullptr, realInverse = nullptr;

        JUCE_DECLARE_NON_COPYABLE (AlignedFftw)
    };

    // Registered while the binary's statics are initialised, before any FFT is made.
    struct Registration
    {
        Registration() : registered (true) {}

        juce::dsp::FFT::EngineImpl<AlignedFftw> engine;
        bool registered = false;
    };

    const Registration registration;
}

bool FftwEngine::isRegistered() noexcept
{
    return registration.registered;
}
