#include <dlfcn.h>
#include <stdlib.h>

#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/vst3/Vst3Sdk.h"

// This binary is a host that links libfftw3f itself and nothing of ours, and plans its own
// transforms while it loads, instantiates, prepares, runs and unloads the module, as a DAW with an
// FFT-based meter or another maker's plug-in does. The module carries a copy of FFTW of its own:
// nothing either side plans, destroys or remembers may reach the other's planner.
namespace
{
using namespace Steinberg;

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

bool nearBin (const fftwf_complex& value, double expected, int n)
{
    const double tolerance = 1.0e-4 * n;
    return std::abs (value[0] - expected) < tolerance && std::abs (value[1]) < tolerance;
}

// Plans, runs and destroys a real and a complex transform through the host's FFTW, each on an input
// whose spectrum is known exactly: the constant 1 plus a cosine at bin k puts n in bin 0 and n / 2
// in bins k and n - k (n in bin k when they are the same bin, at two points), and the complex
// exponential at bin k puts n in bin k alone. A planner that hands back a wrong plan shows as
// much as one that crashes. Returns an empty string, or what went wrong first.
std::string hostPlansRunsAndDestroys (int n)
{
    const auto k = n / 3 + 1;
    const auto bins = n / 2 + 1;
    auto* real = fftwf_alloc_real ((size_t) n);
    auto* spectrum = fftwf_alloc_complex ((size_t) n);
    auto* signal = fftwf_alloc_complex ((size_t) n);
    std::string fault;

    auto* realPlan = fftwf_plan_dft_r2c_1d (n, real, spectrum, FFTW_ESTIMATE);
    auto* complexPlan = fftwf_plan_dft_1d (n, signal, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);

    if (realPlan == nullptr || complexPlan == nullptr)
    {
        fault = "no plan";
    }
    else
    {
        const auto phase = [n, k] (int j)
        {
            return 2.0 * std::numbers::pi * (double) ((j * k) % n) / n;
        };

        for (int j = 0; j < n; ++j)
            real[j] = (float) (1.0 + std::cos (phase (j)));

        fftwf_execute (realPlan);

        for (int b = 0; b < bins && fault.empty(); ++b)
        {
            const double expected = (b == 0 ? n : 0.0) + (b == k ? n / 2.0 : 0.0) + (b == n - k ? n / 2.0 : 0.0);

            if (! nearBin (spectrum[b], expected, n))
                fault = "real transform, bin " + std::to_string (b);
        }

        for (int j = 0; j < n; ++j)
        {
            signal[j][0] = (float) std::cos (phase (j));
            signal[j][1] = (float) std::sin (phase (j));
        }

        fftwf_execute (complexPlan);

        for (int b = 0; b < n && fault.empty(); ++b)
            if (! nearBin (spectrum[b], b == k ? n : 0.0, n))
                fault = "complex transform, bin " + std::to_string (b);
    }

    for (auto* plan : { realPlan, complexPlan })
        if (plan != nullptr)
            fftwf_destroy_plan (plan);

    fftwf_free (real);
    fftwf_free (spectrum);
    fftwf_free (signal);
    return fault.empty() ? fault : fault + " of " + std::to_string (n) + " points";
}

// Powers of two and the odd and prime sizes that take FFTW's other solvers.
constexpr int hostSizes[] { 2, 3, 5, 8, 12, 30, 64, 97, 100, 127, 256, 360, 499, 512, 1000, 1024, 2048, 3000, 4096 };

std::string hostPlansEverySize()
{
    for (const auto n : hostSizes)
        if (auto fault = hostPlansRunsAndDestroys (n); ! fault.empty())
            return fault;

    return {};
}

// The host's planning thread: one thread, as a host plans under a lock of its own, running until
// it is told to stop and stopping at the first wrong transform.
class HostPlanner
{
public:
    HostPlanner()
        : thread ([this]
          {
              for (size_t i = 0; ! stopping && fault.empty(); ++i)
              {
                  fault = hostPlansRunsAndDestroys (hostSizes[i % std::size (hostSizes)]);
                  ++rounds;
              }
          })
    {
    }

    ~HostPlanner() { stop(); }

    void stop()
    {
        stopping = true;

        if (thread.joinable())
            thread.join();
    }

    std::string fault;
    std::atomic<int> rounds { 0 };

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// The processor writes its default preset and settings under HOME: never into the real one.
struct TemporaryHome
{
    TemporaryHome()
    {
        char pattern[] = "/tmp/vorlund-fftw-host-XXXXXX";
        folder = mkdtemp (pattern);

        if (const char* previous = getenv ("HOME"))
            original = previous;

        setenv ("HOME", folder.c_str(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", original.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    std::string folder, original;
};

template <typename Interface>
Interface* queried (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// Loads the module, makes its audio component, prepares it for 48 kHz stereo and runs it until its
// machines have loaded their responses (which their convolutions plan for on the loader thread),
// then takes it all down again and unloads the module. Returns an empty string, or what went wrong.
std::string runOneLifetime()
{
    auto* module = dlopen (VORLUND_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        return std::string ("dlopen: ") + dlerror();

    auto* moduleEntry = reinterpret_cast<ModuleEntryProc> (dlsym (module, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (module, "ModuleExit"));
    auto* getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry (module))
        return "no entry points";

    std::string fault;
    auto* factory = getFactory();

    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && fault.empty(); ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;

        if (factory->createInstance (info.cid, Vst::IComponent_iid, &object) != kResultOk)
        {
            fault = "no component";
            break;
        }

        auto* component = static_cast<Vst::IComponent*> (object);
        component->initialize (nullptr);
        auto* processor = queried<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);

        if (processor == nullptr)
        {
            fault = "no audio processor";
        }
        else
        {
            constexpr int blockSize = 512;
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
            processor->setupProcessing (setup);
            component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            component->setActive (true);
            processor->setProcessing (true);

            std::vector<float> left (blockSize), right (blockSize);
            float* channels[] { left.data(), right.data() };
            Vst::AudioBusBuffers input {}, output {};
            input.numChannels = output.numChannels = 2;
            input.channelBuffers32 = output.channelBuffers32 = channels;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &input;
            data.outputs = &output;

            // Long enough for the loader thread to plan every machine's transforms.
            for (int block = 0; block < 150; ++block)
            {
                for (int n = 0; n < blockSize; ++n)
                    left[(size_t) n] = right[(size_t) n] = 0.25f * (float) std::sin (0.05 * (block * blockSize + n));

                processor->process (data);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }

            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }

        component->terminate();
        component->release();
    }

    if (factory != nullptr)
        factory->release();

    if (! moduleExit())
        fault = "ModuleExit failed";

    dlclose (module);

    // A module that stayed mapped would make the next lifetime a mere second instance.
    if (fault.empty() && isMapped (std::filesystem::canonical (VORLUND_VST3_MODULE).string()))
        fault = "the module stayed loaded after dlclose";

    return fault;
}
} // namespace

// The module's FFTW stays inside it: no FFTW symbol leaves it, and it needs no FFTW library the
// host could share. dlsym on the module's handle searches the module and its dependencies alone.
TEST (FftwHost, ModuleKeepsItsFftwToItself)
{
    auto* module = dlopen (VORLUND_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();

    for (const auto* name : { "fftwf_plan_dft_r2c_1d", "fftwf_execute", "fftwf_destroy_plan",
                              "fftwf_make_planner_thread_safe", "fftwf_import_wisdom_from_string" })
        EXPECT_EQ (dlsym (module, name), nullptr) << name << " is reachable through the module";

    EXPECT_FALSE (isMapped ("libfftw3f_threads")) << "the module brings FFTW's process-wide threads library";
    dlclose (module);
}

// The host plans on its own thread all through several lifetimes of the module, and after the last
// unload; every transform must come out right and nothing may crash or hang.
TEST (FftwHost, HostPlansSafelyThroughLoadsInstancesAndUnloadsOfTheModule)
{
    const TemporaryHome home;
    ASSERT_EQ (hostPlansEverySize(), "") << "before loading the module";

    HostPlanner planner;

    for (int lifetime = 0; lifetime < 4; ++lifetime)
        ASSERT_EQ (runOneLifetime(), "") << "lifetime " << lifetime;

    planner.stop();
    EXPECT_EQ (planner.fault, "");
    EXPECT_GT (planner.rounds.load(), 0);

    EXPECT_EQ (hostPlansEverySize(), "") << "after the last unload";
}
