#include <dlfcn.h>

#include <fftw3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

// This binary is a host that links libfftw3f itself and nothing of ours. The module makes the
// process-wide planner thread-safe through hooks that live in libfftw3f_threads; the host goes on
// planning after it unloads the module, so those hooks must still point at mapped code then.
namespace
{
    const std::string threadsLibrary = "libfftw3f_threads.so";

    using ModuleEntryProc = bool (*) (void*);
    using ModuleExitProc = bool (*)();

    bool isMapped (const std::string& path)
    {
        std::ifstream maps ("/proc/self/maps");

        for (std::string line; std::getline (maps, line);)
            if (line.find (path) != std::string::npos)
                return true;

        return false;
    }

    struct FftwFree
    {
        void operator() (void* p) const noexcept { fftwf_free (p); }
    };

    template <typename T>
    using FftwArray = std::unique_ptr<T[], FftwFree>;

    // Plans, runs and destroys a real forward and inverse transform on a cosine that lands wholly
    // in one bin, so a planner that hands back a wrong plan shows as much as one that crashes.
    void expectRealRoundTrip (int size)
    {
        SCOPED_TRACE ("size " + std::to_string (size));

        constexpr int bin = 3;
        const auto bins = size / 2 + 1;
        FftwArray<float> signal (fftwf_alloc_real (static_cast<size_t> (size)));
        FftwArray<fftwf_complex> spectrum (fftwf_alloc_complex (static_cast<size_t> (bins)));
        ASSERT_TRUE (signal != nullptr && spectrum != nullptr);

        auto* forward = fftwf_plan_dft_r2c_1d (size, signal.get(), spectrum.get(), FFTW_ESTIMATE);
        auto* inverse = fftwf_plan_dft_c2r_1d (size, spectrum.get(), signal.get(), FFTW_ESTIMATE);
        ASSERT_NE (forward, nullptr);
        ASSERT_NE (inverse, nullptr);

        const auto cosine = [size] (int i)
        {
            return static_cast<float> (std::cos (2.0 * std::numbers::pi * bin * i / size));
        };

        for (int i = 0; i < size; ++i)
            signal[static_cast<size_t> (i)] = cosine (i);

        fftwf_execute (forward);

        // Single-precision rounding grows with the length; a wrong transform is off by about size / 2.
        const auto tolerance = 1.0e-4f * static_cast<float> (size);

        for (int k = 0; k < bins; ++k)
        {
            const auto& value = spectrum[static_cast<size_t> (k)];
            EXPECT_NEAR (value[0], k == bin ? 0.5f * static_cast<float> (size) : 0.0f, tolerance) << "bin " << k;
            EXPECT_NEAR (value[1], 0.0f, tolerance) << "bin " << k;
        }

        fftwf_execute (inverse);

        for (int i = 0; i < size; ++i)
            EXPECT_NEAR (signal[static_cast<size_t> (i)] / static_cast<float> (size), cosine (i), 1.0e-4f) << "sample " << i;

        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
    }

    // A power of two and a mixed radix take different solvers through the planner.
    void expectTransformsRight()
    {
        for (const auto size : { 16, 250, 4096 })
            expectRealRoundTrip (size);
    }
}

TEST (FftwAfterUnload, HostKeepsPlanningAfterUnloadingModule)
{
    {
        SCOPED_TRACE ("before loading the module");
        expectTransformsRight();
    }

    // Had this host loaded the threads library itself, unloading the module could never take it
    // away and the test would prove nothing.
    ASSERT_FALSE (isMapped (threadsLibrary)) << "this host must not link " << threadsLibrary;

    auto* module = dlopen (VORLUND_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    ASSERT_TRUE (isMapped (threadsLibrary)) << "the module no longer brings " << threadsLibrary;

    auto* moduleEntry = reinterpret_cast<ModuleEntryProc> (dlsym (module, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (module, "ModuleExit"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_TRUE (moduleEntry (module));

    {
        SCOPED_TRACE ("with the module loaded");
        expectTransformsRight();
    }

    ASSERT_TRUE (moduleExit());
    ASSERT_EQ (dlclose (module), 0) << dlerror();

    // Only a module that really leaves the process shows anything: one that stays mapped keeps
    // the threads library with it.
    const auto modulePath = std::filesystem::canonical (VORLUND_VST3_MODULE).string();
    ASSERT_FALSE (isMapped (modulePath)) << "dlclose left the module mapped; the unload cannot be exercised";

    // Not fatal: planning on is what a host does next, and the crash that follows is the fault.
    EXPECT_TRUE (isMapped (threadsLibrary))
        << threadsLibrary << " went with the module while FFTW's planner still calls into it";

    SCOPED_TRACE ("after unloading the module");
    expectTransformsRight();
}
