#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
        long peakKilobytes = 0;  // the most memory the tool held at once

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
        // The launcher, when given, runs the tool: its command line goes first.
        HostRun (const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                 const EnvironmentChanges& environmentChanges = {}, const std::vector<std::string>& launcher = {})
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

            auto command = launcher;
            command.push_back (VORLUND_HOST_TOOL);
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
            rusage usage {};

            while (wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR) {}

            started = false;
            outcome.peakKilobytes = usage.ru_maxrss;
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

        Outcome run (const std::vector<std::string>& arguments, const EnvironmentChanges& environment = {},
                     const std::vector<std::string>& launcher = {})
        {
            return HostRun (arguments, folder / ("log-" + std::to_string (runs++)), environment, launcher).finish();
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

        // The frames of a WAV the tool wrote; -1 when it cannot be read.
        static juce::int64 wavFrames (const std::string& path)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
            return reader != nullptr ? reader->lengthInSamples : -1;
        }

        static void writeBytes (const std::string& path, const juce::MemoryBlock& bytes)
        {
            std::ofstream stream (path, std::ios::binary);
            stream.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
            ASSERT_TRUE (stream.good()) << path;
        }

        static juce::MemoryBlock bytesOf (const std::string& path)
        {
            juce::MemoryBlock bytes;
            juce::File (path).loadFileAsData (bytes);
            return bytes;
        }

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

    // A state in the host's form whose parts hold the given base64 texts as they are.
    juce::MemoryBlock hostedStateWithTexts (const std::vector<std::pair<const char*, juce::String>>& parts)
    {
        juce::XmlElement state ("VST3PluginState");

        for (const auto& [name, text] : parts)
            state.createNewChildElement (name)->addTextElement (text);

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    // The bytes of a WAV whose header states one number of frames while the file holds another.
    // Integer samples carry a quiet sine, one frequency per channel; others are zero.
    juce::MemoryBlock wavBytes (int formatCode, int bitsPerSample, int numChannels, juce::uint32 framesStated,
                                int framesHeld, juce::uint32 rate = 48000)
    {
        const auto frameBytes = numChannels * bitsPerSample / 8;
        const auto dataBytes = juce::jmin<juce::uint64> ((juce::uint64) framesStated * (juce::uint64) frameBytes, 0xffffffffu);
        juce::MemoryOutputStream out;

        out.write ("RIFF", 4);
        out.writeInt ((int) (juce::uint32) juce::jmin<juce::uint64> (36 + dataBytes, 0xffffffffu));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort ((short) formatCode);
        out.writeShort ((short) numChannels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) frameBytes));
        out.writeShort ((short) frameBytes);
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) (juce::uint32) dataBytes);

        for (int i = 0; i < framesHeld; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                if (formatCode == 1 && bitsPerSample == 16)
                    out.writeShort ((short) (3000.0 * std::sin (0.01 * (ch + 1) * i)));
                else
                    out.writeRepeatedByte (0, (size_t) (bitsPerSample / 8));

        return out.getMemoryBlock();
    }

    bool isCharacterDevice (const std::string& path)
    {
        struct stat status {};
        return ::lstat (path.c_str(), &status) == 0 && S_ISCHR (status.st_mode);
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
        // JUCE sizes its buffer from the count before the dot, before either it or the plug-in
        // looks at the text: each of these would ask for more than the text backs, or all memory.
        { "negative-count.state", hostedStateWithTexts ({ { "IComponent", "-100.AAAA" } }),
          "the state's IComponent data claims more bytes than its text holds" },
        { "huge-count.state", hostedStateWithTexts ({ { "IComponent", "2000000000.AAAA" } }),
          "the state's IComponent data claims more bytes than its text holds" },
        { "negative-controller-count.state",
          hostedStateWithTexts ({ { "IComponent", bareTree.toBase64Encoding() }, { "IEditController", "-5.AAAA" } }),
          "the state's IEditController data claims more bytes than its text holds" },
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

namespace
{
    // A small tmpfs mounted in the test's folder, so a write can run out of space for real.
    class HostToolOnASmallDisk : public HostTool
    {
    protected:
        void SetUp() override
        {
            HostTool::SetUp();
            disk = folder / "disk";
            std::filesystem::create_directories (disk);

            if (::mount ("tmpfs", disk.c_str(), "tmpfs", 0, "size=300k") != 0)
                GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror (errno)
                             << "); a full disk is not tried";

            mounted = true;
        }

        void TearDown() override
        {
            if (mounted)
                ::umount2 (disk.c_str(), MNT_DETACH);

            HostTool::TearDown();
        }

        std::string onDisk (const std::string& name) const { return (disk / name).string(); }

        // Writes until the disk refuses another byte.
        void fill() const
        {
            std::ofstream filler (onDisk ("filler"), std::ios::binary);
            const std::vector<char> chunk (4096, 'x');

            while (filler.write (chunk.data(), (std::streamsize) chunk.size()) && filler.flush()) {}

            std::ofstream last (onDisk ("filler-tail"), std::ios::binary);
            while (last.put ('x') && last.flush()) {}
        }

        std::filesystem::path disk;
        bool mounted = false;
    };
}

TEST_F (HostToolOnASmallDisk, AFailedWriteIsAnErrorAndLeavesThePreviousFileAsItWas)
{
    struct Case
    {
        std::vector<std::string> arguments;  // the target is added last
        const char* target;
        bool hadAFile;
    };

    const Case cases[] = {
        { { "--set", "knob2=3", "--save-state" }, "my.state", true },
        { { "--seconds", "0.2", "--render" }, "out.wav", true },
        { { "--screenshot" }, "editor.png", true },
        { { "--set", "knob2=3", "--save-state" }, "new.state", false },
        { { "--seconds", "0.2", "--render" }, "new.wav", false },
    };

    juce::MemoryBlock previous (20000);
    juce::Random (3).fillBitsRandomly (previous.getData(), previous.getSize());

    for (const auto& c : cases)
        if (c.hadAFile)
            writeBytes (onDisk (c.target), previous);

    fill();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        auto arguments = c.arguments;
        arguments.push_back (onDisk (c.target));

        // The editor's window opens on a display of its own, where it cannot get in the way of
        // the tests that click and paint on the shared one.
        const auto outcome = c.arguments.front() == "--screenshot" ? run (arguments, {}, { "/bin/bash", VORLUND_RUN_UNDER_XVFB })
                                                                   : run (arguments);

        EXPECT_TRUE (outcome.failedCleanly()) << outcome;
        EXPECT_NE (outcome.output.find ("cannot write " + onDisk (c.target) + ": No space left on device"),
                   std::string::npos) << outcome;

        if (c.hadAFile)
            EXPECT_TRUE (bytesOf (onDisk (c.target)) == previous);
        else
            EXPECT_FALSE (exists (onDisk (c.target)));
    }

    // Nothing half-written is left beside the targets either.
    std::vector<std::string> left;

    for (const auto& entry : std::filesystem::directory_iterator (disk))
        left.push_back (entry.path().filename().string());

    std::sort (left.begin(), left.end());
    EXPECT_EQ (left, (std::vector<std::string> { "editor.png", "filler", "filler-tail", "my.state", "out.wav" }));
}

TEST_F (HostTool, ALinkIsFollowedToTheFileItNamesAndStaysALink)
{
    juce::MemoryBlock previous (100);
    writeBytes (pathOf ("real.wav"), previous);
    std::filesystem::create_symlink ("real.wav", pathOf ("link.wav"));
    std::filesystem::create_symlink ("later.state", pathOf ("dangling.state"));

    const auto rendered = run ({ "--seconds", "0.1", "--render", pathOf ("link.wav") });
    ASSERT_TRUE (rendered.succeeded()) << rendered;
    EXPECT_TRUE (std::filesystem::is_symlink (pathOf ("link.wav")));
    EXPECT_EQ (wavFrames (pathOf ("real.wav")), 4800);

    // A link to a file that does not exist yet makes the file where the link points.
    const auto saved = run ({ "--save-state", pathOf ("dangling.state") });
    ASSERT_TRUE (saved.succeeded()) << saved;
    EXPECT_TRUE (std::filesystem::is_symlink (pathOf ("dangling.state")));
    EXPECT_TRUE (run ({ "--load-state", pathOf ("later.state"), "--info" }).succeeded());
}

TEST_F (HostTool, DevicesAndFifosAreWrittenIntoAndNeverReplaced)
{
    struct Case
    {
        const char* node;
        std::vector<std::string> arguments;  // the node is added last
        const char* message;                 // empty: the write succeeds
    };

    const Case cases[] = {
        { "null", { "--seconds", "0.1", "--render" }, "" },
        { "null", { "--save-state" }, "" },
        { "full", { "--seconds", "0.1", "--render" }, ": No space left on device" },
        { "full", { "--save-state" }, ": No space left on device" },
        // A WAV's length goes into its header once the render ends, which a FIFO cannot take back.
        { "fifo", { "--seconds", "0.1", "--render" }, ": it is a FIFO, which cannot be rewound" },
    };

    // The kernel's own null and full devices, made afresh in the test's folder.
    if (::mknod (pathOf ("null").c_str(), S_IFCHR | 0666, makedev (1, 3)) != 0
        || ::mknod (pathOf ("full").c_str(), S_IFCHR | 0666, makedev (1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here (" << std::strerror (errno) << ")";

    ASSERT_EQ (::mkfifo (pathOf ("fifo").c_str(), 0644), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.node) + " " + c.arguments.back());
        auto arguments = c.arguments;
        arguments.push_back (pathOf (c.node));
        const auto outcome = run (arguments);

        if (std::string (c.message).empty())
            EXPECT_TRUE (outcome.succeeded()) << outcome;
        else
            EXPECT_NE (outcome.output.find ("cannot write " + pathOf (c.node) + c.message), std::string::npos) << outcome;

        EXPECT_TRUE (outcome.exited) << outcome;
        EXPECT_TRUE (c.node == std::string ("fifo") ? std::filesystem::is_fifo (pathOf (c.node))
                                                    : isCharacterDevice (pathOf (c.node)));
    }

    // A state goes into a FIFO whole: the same bytes as into a file. The reading end is opened
    // first, so the tool finds a reader and its 1.3 kB fit the pipe before anyone reads.
    const auto reader = ::open (pathOf ("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    const auto intoFifo = run ({ "--set", "knob2=7", "--save-state", pathOf ("fifo") });
    std::string received (65536, '\0');
    const auto numReceived = ::read (reader, received.data(), received.size());
    ::close (reader);
    received.resize ((size_t) juce::jmax<ssize_t> (0, numReceived));

    ASSERT_TRUE (intoFifo.succeeded()) << intoFifo;
    ASSERT_TRUE (run ({ "--set", "knob2=7", "--save-state", pathOf ("file.state") }).succeeded());
    const auto expected = bytesOf (pathOf ("file.state"));
    EXPECT_TRUE (received == std::string (static_cast<const char*> (expected.getData()), expected.getSize()))
        << received.size() << " bytes came through the FIFO, " << expected.getSize() << " went into the file";
    EXPECT_TRUE (std::filesystem::is_fifo (pathOf ("fifo")));
}

TEST_F (HostTool, RendersWhatTheInputHoldsInMemoryThatDoesNotGrowWithIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> input;  // the render's other arguments
        juce::int64 frames;              // in the rendered file
        const char* message;             // what the tool says about its input; empty: nothing
    };

    // Two seconds held, four gigabytes promised: the header alone once decided the memory.
    writeBytes (pathOf ("forged.wav"), wavBytes (1, 16, 2, 1073741820, 96000));
    writeBytes (pathOf ("cut-short.wav"), wavBytes (1, 16, 2, 96000, 48000));
    writeBytes (pathOf ("six.wav"), wavBytes (1, 16, 6, 24000, 24000));

    const Case cases[] = {
        { "forged header", { "--input", pathOf ("forged.wav") }, 96000,
          "forged.wav holds 96000 frames, though its header promises 1073741820; rendering the 96000 it holds" },
        { "cut short", { "--input", pathOf ("cut-short.wav") }, 48000,
          "cut-short.wav holds 48000 frames, though its header promises 96000" },
        { "six channels", { "--input", pathOf ("six.wav") }, 24000,
          "six.wav has 6 channels and the plug-in takes 2: rendering channels 1 and 2, leaving out channels 3 to 6" },
        { "five minutes", { "--seconds", "300" }, 300 * 48000, "" },
    };

    const auto plain = run ({ "--seconds", "2", "--render", pathOf ("plain.wav") });
    ASSERT_TRUE (plain.succeeded()) << plain;

    // Room for the allocator's moods, but not for a copy of a minute of stereo audio in floats.
    constexpr long marginKilobytes = 32 * 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wav = pathOf ("out.wav");
        auto arguments = c.input;
        arguments.insert (arguments.end(), { "--render", wav });
        const auto outcome = run (arguments);

        ASSERT_TRUE (outcome.succeeded()) << outcome;
        EXPECT_EQ (wavFrames (wav), c.frames);
        EXPECT_LE (outcome.peakKilobytes, plain.peakKilobytes + marginKilobytes)
            << "a plain 2 s render peaked at " << plain.peakKilobytes << " kB";

        if (std::string (c.message).empty())
            EXPECT_EQ (outcome.output.find ("vorlund-host:"), std::string::npos) << outcome;
        else
            EXPECT_NE (outcome.output.find (c.message), std::string::npos) << outcome;

        std::filesystem::remove (wav);
    }
}

// The plug-in's memory follows the length it prepares for, not the host's block: a mixing host's
// long blocks must cost no more than short ones. Measured at 8x, where every machine's buffers are
// largest: a plug-in prepared for the host's block once peaked some 80 MB higher at 8192 samples
// than at 512.
TEST_F (HostTool, PeakMemoryDoesNotGrowWithTheHostsBlockSize)
{
    const auto peakAt = [this] (int blockSize)
    {
        const auto outcome = run ({ "--set", "os=8x", "--block", std::to_string (blockSize), "--seconds", "2",
                                    "--render", pathOf ("block.wav") });
        EXPECT_TRUE (outcome.succeeded()) << outcome;
        return outcome.peakKilobytes;
    };

    const auto atShortBlocks = peakAt (512);

    for (const int blockSize : { 2048, 8192 })
        EXPECT_LE (static_cast<double> (peakAt (blockSize)), 1.15 * static_cast<double> (atShortBlocks))
            << "block " << blockSize << "; at 512 the render peaked at " << atShortBlocks << " kB";
}

TEST_F (HostTool, RefusesOptionsAndInputsItCannotHonour)
{
    writeBytes (pathOf ("double.wav"), wavBytes (3, 64, 2, 1000, 1000));
    writeBytes (pathOf ("in.wav"), wavBytes (1, 16, 2, 4800, 4800));
    writeBytes (pathOf ("gigahertz.wav"), wavBytes (1, 16, 2, 4800, 4800, 1000000000));
    const auto wav = pathOf ("out.wav");
    const auto png = pathOf ("editor.png");

    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
        int exitCode;
    };

    const Case cases[] = {
        { { "--seconds", "nan", "--render", wav }, "--seconds takes a length in seconds above 0, not \"nan\"", 2 },
        { { "--seconds", "inf", "--render", wav }, "--seconds takes a length in seconds above 0", 2 },
        { { "--seconds", "0", "--render", wav }, "--seconds takes a length in seconds above 0", 2 },
        { { "--seconds", "-1", "--render", wav }, "--seconds takes a length in seconds above 0", 2 },
        // The scale is refused before a window opens, display or not.
        { { "--screenshot", png, "--scale", "100" }, "--scale takes a ratio from 0.5 to 1.5, not \"100\"", 2 },
        { { "--screenshot", png, "--scale", "0" }, "--scale takes a ratio from 0.5 to 1.5, not \"0\"", 2 },
        { { "--screenshot", png, "--scale", "nan" }, "--scale takes a ratio from 0.5 to 1.5", 2 },
        { { "--rate", "1e12", "--render", wav }, "--rate takes a sample rate in Hz above 0 and up to 768000", 2 },
        { { "--block", "2000000000", "--render", wav }, "--block takes a whole number of frames from 1 to 65536", 2 },
        { { "--input", pathOf ("in.wav") }, "--input goes with --render", 2 },
        { { "--input", pathOf ("double.wav"), "--render", wav },
          "cannot read " + pathOf ("double.wav") + ": it is a WAV of 64-bit floating-point samples; the tool reads", 1 },
        { { "--input", folder.string(), "--render", wav }, ": it is a folder", 1 },
        // The plug-in's memory grows with the rate it is prepared for, so a header cannot choose it.
        { { "--input", pathOf ("gigahertz.wav"), "--render", wav },
          "its sample rate, 1000000000 Hz, is beyond the 768000 Hz the tool renders at most", 1 },
        { { "--seconds", "0.1", "--render", folder.string() }, "cannot write " + folder.string() + ": it is a folder", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto outcome = run (c.arguments);

        EXPECT_TRUE (outcome.exited && outcome.exitCode == c.exitCode) << outcome;
        EXPECT_NE (outcome.output.find (c.message), std::string::npos) << outcome;
        EXPECT_FALSE (exists (wav));
        EXPECT_FALSE (exists (png));
    }
}
