#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/TemporaryHome.h"

extern char** environ;

// The built vorlund-host as a user runs it: its exit status, what it prints and what it writes.
namespace
{
    // A finished run of the tool. A crash is told apart from an exit: JUCE's ChildProcess reports
    // a process killed by a signal as exit code 0, which is why the tool is started here directly.
    struct Outcome
    {
        bool exited = false;
        int exitCode = -1;
        int signal = 0;
        std::string output;  // stdout and stderr together

        bool failedCleanly() const { return exited && exitCode != 0; }
        bool succeeded() const { return exited && exitCode == 0; }
    };

    std::ostream& operator<< (std::ostream& stream, const Outcome& outcome)
    {
        if (outcome.exited)
            stream << "exit " << outcome.exitCode;
        else
            stream << "killed by signal " << outcome.signal;

        return stream << ", output:\n" << outcome.output;
    }

    // Environment variables to set, or to remove when given no value.
    using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

    // One run of the tool, started at once and finished on request, so that several can overlap.
    class HostRun
    {
    public:
        HostRun (const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                 const EnvironmentChanges& environmentChanges = {})
            : log (outputFile)
        {
            std::vector<std::string> environment;

            for (char** entry = environ; *entry != nullptr; ++entry)
            {
                const std::string variable (*entry);

                if (environmentChanges.count (variable.substr (0, variable.find ('='))) == 0)
                    environment.push_back (variable);
            }

            for (const auto& [name, value] : environmentChanges)
                if (value.has_value())
                    environment.push_back (name + "=" + *value);

            std::vector<std::string> command { VORLUND_HOST_TOOL };
            command.insert (command.end(), arguments.begin(), arguments.end());

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);

            const auto argv = pointersTo (command);
            const auto envp = pointersTo (environment);
            started = posix_spawn (&pid, command.front().c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
            posix_spawn_file_actions_destroy (&actions);
        }

        // Gives the process (and every thread it starts from now on) the scheduler's lowest share.
        void runAtLowestPriority() const
        {
            if (started)
                setpriority (PRIO_PROCESS, static_cast<id_t> (pid), lowestPriority);
        }

        Outcome finish()
        {
            Outcome outcome;

            if (! started)
            {
                outcome.output = "the tool could not be started";
                return outcome;
            }

            int status = 0;

            while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

            started = false;
            outcome.exited = WIFEXITED (status);
            outcome.exitCode = outcome.exited ? WEXITSTATUS (status) : -1;
            outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
            outcome.output = juce::File (log.string()).loadFileAsString().toStdString();
            return outcome;
        }

        ~HostRun()
        {
            if (started)
                finish();
        }

        HostRun (const HostRun&) = delete;
        HostRun& operator= (const HostRun&) = delete;

    private:
        static std::vector<char*> pointersTo (std::vector<std::string>& strings)
        {
            std::vector<char*> pointers;

            for (auto& s : strings)
                pointers.push_back (s.data());

            pointers.push_back (nullptr);
            return pointers;
        }

        static constexpr int lowestPriority = 19;

        std::filesystem::path log;
        pid_t pid = 0;
        bool started = false;
    };

    class HostTool : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* test = testing::UnitTest::GetInstance()->current_test_info();
            folder = std::filesystem::path (TemporaryHome::path()) / "host-tool" / test->name();
            std::filesystem::remove_all (folder);
            std::filesystem::create_directories (folder);
        }

        void TearDown() override
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }

        std::string pathOf (const std::string& name) const { return (folder / name).string(); }

        Outcome run (const std::vector<std::string>& arguments, const EnvironmentChanges& environment = {})
        {
            return HostRun (arguments, folder / ("log-" + std::to_string (runs++)), environment).finish();
        }

        // The value --info shows for a parameter after the settings.
        static std::string infoValue (const std::string& info, const std::string& id)
        {
            for (const auto& line : juce::StringArray::fromLines (juce::String (info)))
                if (line.contains (" " + juce::String (id) + " ") && line.contains ("  value "))
                    return line.fromFirstOccurrenceOf ("  value ", false, false)
                               .upToFirstOccurrenceOf ("  default", false, false)
                               .toStdString();

            return "(not listed)";
        }

        static bool exists (const std::string& path) { return std::filesystem::exists (path); }

        std::filesystem::path folder;
        int runs = 0;
    };

    // Threads that keep every core busy while they live.
    class BusyThreads
    {
    public:
        explicit BusyThreads (unsigned count)
        {
            for (unsigned i = 0; i < count; ++i)
                threads.emplace_back ([this] { while (busy.load (std::memory_order_relaxed)) {} });
        }

        ~BusyThreads()
        {
            busy = false;

            for (auto& thread : threads)
                thread.join();
        }

    private:
        std::atomic<bool> busy { true };
        std::vector<std::thread> threads;
    };

    // A state in the form JUCE's VST3 hosting saves (what --save-state writes), around the given
    // bytes for the plug-in's component.
    juce::MemoryBlock hostedStateAround (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }
}

TEST_F (HostTool, RefusesSettingsTheParameterCannotTakeAndRendersNothing)
{
    struct Case
    {
        const char* setting;
        const char* message;  // what the refusal must say
    };

    const Case cases[] = {
        { "knob1=99", "\"knob1\" takes a number from 0.0 to 24.0, not \"99\"" },
        { "knob1=24.01", "a number from 0.0 to 24.0" },
        { "knob1=-0.1", "a number from 0.0 to 24.0" },
        { "knob1=abc", "a number from 0.0 to 24.0, not \"abc\"" },
        { "knob1=12abc", "a number from 0.0 to 24.0" },
        { "knob1=", "a number from 0.0 to 24.0" },
        { "knob1=nan", "a number from 0.0 to 24.0" },
        { "knob8=10.5", "\"knob8\" takes a number from -81.0 to 10.0" },
        { "os=16x", "\"os\" takes one of off, 2x, 4x, 8x, not \"16x\"" },
        { "os=2", "one of off, 2x, 4x, 8x" },
        { "TypeB power=2", "\"TypeB power\" takes Off or On" },
        { "TypeB power=maybe", "Off or On" },
        { "knobX=1", "no parameter with the ID \"knobX\"; --info lists the IDs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto wav = pathOf ("out.wav");
        const auto state = pathOf ("out.state");
        // A good setting goes first: the bad one must stop the state from being saved all the same.
        const auto outcome = run ({ "--set", "knob2=12", "--set", c.setting, "--render", wav, "--save-state", state });

        EXPECT_TRUE (outcome.failedCleanly()) << outcome;
        EXPECT_NE (outcome.output.find (c.message), std::string::npos) << outcome;
        EXPECT_FALSE (exists (wav));
        EXPECT_FALSE (exists (state));
    }
}

TEST_F (HostTool, SettingsWithinWhatTheParameterTakesRenderAndLand)
{
    struct Case
    {
        const char* setting;
        const char* id;
        const char* shown;  // the value --info shows afterwards
    };

    // The usage examples first, then the ends of ranges, spaces and the other ways to name a state.
    const Case cases[] = {
        { "knob1=9", "knob1", "9.0" },
        { "TypeC power=on", "TypeC power", "On" },
        { "os=4x", "os", "4x" },
        { "knob2=12", "knob2", "12.0000" },
        { "TypeB power=1", "TypeB power", "On" },
        { "knob1=24", "knob1", "24.0" },
        { "knob8=-81", "knob8", "-81.0" },
        { " knob3 = -4.25 ", "knob3", "-4.250" },
        { "TypeA power=FALSE", "TypeA power", "Off" },
        { "TypeA power=0", "TypeA power", "Off" },
        { "os=8X", "os", "8x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto wav = pathOf ("out.wav");
        std::filesystem::remove (wav);
        const auto outcome = run ({ "--set", c.setting, "--info", "--render", wav, "--seconds", "0.1" });

        ASSERT_TRUE (outcome.succeeded()) << outcome;
        EXPECT_EQ (infoValue (outcome.output, c.id), c.shown) << outcome;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (wav)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 4800);
    }
}

TEST_F (HostTool, LoadStateRefusesWhatThePluginWouldNotTake)
{
    juce::MemoryBlock randomBytes (1024);
    juce::Random (7).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    const auto foreignTree = treeBytes (juce::ValueTree ("SomeOtherPlugin", { { "gain", 3.0 } }));
    const auto bareTree = treeBytes (juce::ValueTree ("VorlundV3"));

    struct Case
    {
        const char* name;
        std::optional<juce::MemoryBlock> contents;  // none: the file is missing
        const char* message;
    };

    const Case cases[] = {
        { "random.state", randomBytes, "not a state saved by --save-state" },
        { "empty.state", juce::MemoryBlock(), "the file is empty" },
        { "missing.state", std::nullopt, "no such file" },
        // The plug-in's own tree without the host's wrapping: JUCE's hosting would drop it.
        { "bare-tree.state", bareTree, "not a state saved by --save-state" },
        { "foreign.state", hostedStateAround (foreignTree), "the state is not one of this plug-in's" },
        { "no-component.state", hostedStateAround ({}), "the state is not one of this plug-in's" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = pathOf (c.name);

        // Written directly: juce::File::replaceWithData deletes the file when given no bytes.
        if (c.contents.has_value())
        {
            std::ofstream stream (file, std::ios::binary);
            stream.write (static_cast<const char*> (c.contents->getData()), (std::streamsize) c.contents->getSize());
            ASSERT_TRUE (stream.good());
        }

        const auto wav = pathOf ("out.wav");
        const auto outcome = run ({ "--load-state", file, "--render", wav });

        EXPECT_TRUE (outcome.failedCleanly()) << outcome;
        EXPECT_NE (outcome.output.find ("--load-state " + file + ": " + c.message), std::string::npos) << outcome;
        EXPECT_FALSE (exists (wav));
    }
}

TEST_F (HostTool, SavedStateLoadsBackWithItsLatency)
{
    const auto state = pathOf ("saved.state");
    ASSERT_TRUE (run ({ "--set", "knob2=12", "--set", "os=4x", "--save-state", state }).succeeded());

    const auto direct = run ({ "--set", "os=4x", "--info" });
    const auto loaded = run ({ "--load-state", state, "--info" });
    ASSERT_TRUE (direct.succeeded()) << direct;
    ASSERT_TRUE (loaded.succeeded()) << loaded;

    EXPECT_EQ (infoValue (loaded.output, "knob2"), "12.0000") << loaded;
    EXPECT_EQ (infoValue (loaded.output, "os"), "4x") << loaded;

    const auto latencyLine = [] (const std::string& info)
    {
        return juce::String (info).fromFirstOccurrenceOf ("latency:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    };

    EXPECT_EQ (latencyLine (loaded.output), latencyLine (direct.output));
    EXPECT_NE (latencyLine (loaded.output), latencyLine (run ({ "--info" }).output));
}

TEST_F (HostTool, ScreenshotWithoutADisplayIsAClearErrorBeforeAnythingElse)
{
    // A display number that nothing serves here.
    int unused = 4711;

    while (std::filesystem::exists ("/tmp/.X11-unix/X" + std::to_string (unused)))
        ++unused;

    const EnvironmentChanges environments[] = {
        { { "DISPLAY", std::nullopt } },
        { { "DISPLAY", ":" + std::to_string (unused) } },
    };

    for (const auto& environment : environments)
    {
        SCOPED_TRACE (environment.at ("DISPLAY").value_or ("(unset)"));
        const auto png = pathOf ("editor.png");
        const auto wav = pathOf ("out.wav");
        const auto outcome = run ({ "--render", wav, "--screenshot", png }, environment);

        EXPECT_TRUE (outcome.failedCleanly()) << outcome;
        EXPECT_NE (outcome.output.find ("--screenshot needs an X display"), std::string::npos) << outcome;
        EXPECT_FALSE (exists (png));
        EXPECT_FALSE (exists (wav));
    }
}

TEST_F (HostTool, RendersUnderHeavyLoadAllComeOutTheSame)
{
    // The host learns the plug-in's latency through the message loop, from a thread of the
    // plug-in's own; on a saturated machine that can take longer than any fixed wait, and a render
    // that began before it came out shifted. Here every core is kept busy and the renders run at
    // the lowest priority, so each of their threads waits a long and uneven time for its turn.
    const std::vector<std::string> settings { "--set", "TypeB power=1", "--set", "os=2x", "--seconds", "0.25" };

    const auto reference = pathOf ("reference.wav");
    auto arguments = settings;
    arguments.insert (arguments.end(), { "--render", reference });
    ASSERT_TRUE (run (arguments).succeeded());

    cpu_set_t cpus;
    CPU_ZERO (&cpus);
    ASSERT_EQ (sched_getaffinity (0, sizeof (cpus), &cpus), 0);

    constexpr int numRenders = 12;
    std::vector<Outcome> outcomes;
    {
        BusyThreads busy (static_cast<unsigned> (CPU_COUNT (&cpus)));
        std::vector<std::unique_ptr<HostRun>> renders;

        for (int i = 0; i < numRenders; ++i)
        {
            auto withOutput = settings;
            withOutput.insert (withOutput.end(), { "--render", pathOf ("render-" + std::to_string (i) + ".wav") });
            renders.push_back (std::make_unique<HostRun> (withOutput, folder / ("render-" + std::to_string (i) + ".log")));
            renders.back()->runAtLowestPriority();
        }

        for (auto& render : renders)
            outcomes.push_back (render->finish());
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (juce::File (reference).loadFileAsData (expected));

    for (int i = 0; i < numRenders; ++i)
    {
        SCOPED_TRACE ("render " + std::to_string (i));
        ASSERT_TRUE (outcomes[(size_t) i].succeeded()) << outcomes[(size_t) i];

        juce::MemoryBlock rendered;
        ASSERT_TRUE (juce::File (pathOf ("render-" + std::to_string (i) + ".wav")).loadFileAsData (rendered));
        EXPECT_TRUE (rendered == expected) << outcomes[(size_t) i];
    }
}
