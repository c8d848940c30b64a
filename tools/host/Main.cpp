// vorlund-host: a small command-line host that loads the built VST3 through JUCE's VST3 hosting,
// lists what the plug-in shows a DAW, sets parameters, renders audio and saves or loads its state.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/EditorScreenshot.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/InputAudioFile.h"
#include "tools/host/OutputFile.h"
#include "tools/host/ParameterText.h"
#include "tools/host/ScreenGrab.h"
#include "tools/host/TestSignals.h"

namespace
{
    const char* const usage =
        "usage: vorlund-host [--module PATH] [--info]\n"
        "                    [--load-state FILE] [--set ID=VALUE ...] [--save-state FILE]\n"
        "                    [--render OUT.wav [--input IN.wav | --signal groove|sine]\n"
        "                     [--rate HZ] [--block N] [--seconds S]]\n"
        "                    [--screenshot FILE.png [--scale R]]\n"
        "\n"
        "  --module PATH     the VorlundV2.vst3 bundle (default: the one this build made)\n"
        "  --info            print the plug-in's description and its parameters, with their values after the settings\n"
        "  --set ID=VALUE    set a parameter by its ID (--info lists them): a number within its range (knob1=12),\n"
        "                    a choice as --info shows it (os=4x), On/Off or 1/0 for a switch (TypeB power=1)\n"
        "  --render OUT.wav  process audio through the plug-in and write a 24-bit WAV\n"
        "  --input IN.wav    audio to process (default: a generated groove)\n"
        "  --rate HZ         sample rate when no input is given (up to 768000; default 48000)\n"
        "  --block N         block size (1 to 65536; default 512)\n"
        "  --seconds S       length of the generated signal (default 8)\n"
        "  --save-state FILE write the plug-in's state after the settings\n"
        "  --load-state FILE restore a state before the settings\n"
        "  --screenshot FILE open the editor in a window on the display ($DISPLAY) and write what it shows as PNG\n"
        "  --scale R         show the editor at R times its design size (0.5 to 1.5; default: as it opens)\n"
        "\n"
        "A file that is written replaces the old one only once it is complete; a link is followed to the file it\n"
        "names, and a device or FIFO is written into.\n";

    // How long the host waits to learn the plug-in's latency. With renders at the lowest priority
    // beside a busy thread on every core it took under half a second; this bound is only reached
    // when the figure never comes.
    constexpr int latencyTimeoutMilliseconds = 5000;

    // The plug-in's memory grows with the sample rate and the block size it is prepared for: the
    // highest rate audio hardware runs at, and a block far beyond what any DAW asks for, bound
    // them, and a forged rate in a file's header cannot ask for more.
    constexpr double highestSampleRate = 768000.0;
    constexpr int largestBlockSize = 65536;

    // Lengths are counted in 64 bits; this leaves room for the latency and a block on top.
    constexpr double mostFramesGenerated = static_cast<double> (std::numeric_limits<juce::int64>::max() / 4);

    // A state the plug-in saves is a few kilobytes; a file far beyond that is not read into memory.
    constexpr juce::int64 largestStateBytes = 16 * 1024 * 1024;

    const char* const knownParameterIds[] = {
        "knob2", "knob4", "knob3", "knob5", "knob6", "knob1", "knob7", "knob8", "knob9", "knob10", "knob11",
        "poweR power", "ComP power", "EqP power", "TypeA power", "TypeB power", "TypeC power", "TypeD power", "os",
    };

    juce::String stringIdFor (juce::AudioProcessorParameter& parameter)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            for (auto* id : knownParameterIds)
                if (juce::String (HostedPlugin::vst3ParameterId (id)) == withId->getParameterID())
                    return id;

        return "?";
    }

    struct Options
    {
        juce::File module;
        bool info = false;
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
        juce::File loadState, saveState, render, input;
        juce::String signal = "groove";
        double sampleRate = 48000.0;
        int blockSize = 512;
        double seconds = 8.0;
        juce::File screenshot;
        std::optional<double> screenshotScale;  // none: as the editor opens
    };

    bool parse (const juce::StringArray& args, Options& options, juce::String& error)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto needValue = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                {
                    error = arg + " needs a value";
                    return {};
                }

                return args[++i];
            };

            // A number within the range the option names, or an error that names it.
            const auto numberFor = [&] (const juce::String& accepted, auto isAccepted) -> double
            {
                const auto text = needValue();

                if (error.isNotEmpty())
                    return 0.0;

                const auto value = ParameterText::strictNumber (text.trim());

                if (! value.has_value() || ! isAccepted (*value))
                    error = arg + " takes " + accepted + ", not " + text.quoted();

                return value.value_or (0.0);
            };

            if (arg == "--info")                 options.info = true;
            else if (arg == "--module")          options.module = cwd.getChildFile (needValue());
            else if (arg == "--load-state")      options.loadState = cwd.getChildFile (needValue());
            else if (arg == "--save-state")      options.saveState = cwd.getChildFile (needValue());
            else if (arg == "--render")          options.render = cwd.getChildFile (needValue());
            else if (arg == "--input")           options.input = cwd.getChildFile (needValue());
            else if (arg == "--signal")          options.signal = needValue().trim();
            else if (arg == "--rate")
                options.sampleRate = numberFor ("a sample rate in Hz above 0 and up to " + juce::String (highestSampleRate),
                                                [] (double v) { return v > 0.0 && v <= highestSampleRate; });
            else if (arg == "--block")
                options.blockSize = static_cast<int> (numberFor ("a whole number of frames from 1 to " + juce::String (largestBlockSize),
                                                                 [] (double v) { return v >= 1.0 && v <= largestBlockSize && v == std::floor (v); }));
            else if (arg == "--seconds")
                options.seconds = numberFor ("a length in seconds above 0", [] (double v) { return v > 0.0; });
            else if (arg == "--screenshot")      options.screenshot = cwd.getChildFile (needValue());
            else if (arg == "--scale")
                options.screenshotScale = numberFor ("a ratio from " + juce::String (EditorScreenshot::smallestScale) + " to "
                                                         + juce::String (EditorScreenshot::largestScale), [] (double v)
                                                     { return v >= EditorScreenshot::smallestScale
                                                           && v <= EditorScreenshot::largestScale; });
            else if (arg == "--set")
            {
                const auto pair = needValue();

                if (! pair.contains ("="))
                {
                    error = "--set wants ID=VALUE, got " + pair;
                    return false;
                }

                const auto id = pair.upToFirstOccurrenceOf ("=", false, false).trim();
                options.settings.set (id, pair.fromFirstOccurrenceOf ("=", false, false));
                options.settingOrder.addIfNotAlreadyThere (id);
            }
            else if (arg == "--help" || arg == "-h")
            {
                error = {};
                return false;
            }
            else
            {
                error = "unknown option " + arg;
                return false;
            }

            if (error.isNotEmpty())
                return false;
        }

        if (options.screenshotScale.has_value() && options.screenshot == juce::File())
        {
            error = "--scale goes with --screenshot";
            return false;
        }

        if (options.input != juce::File() && options.render == juce::File())
        {
            error = "--input goes with --render";
            return false;
        }

        if (options.signal != "groove" && options.signal != "sine")
        {
            error = "--signal is groove or sine, not " + options.signal.quoted();
            return false;
        }

        if (options.sampleRate * options.seconds > mostFramesGenerated)
        {
            error = "--seconds " + juce::String (options.seconds) + " at " + juce::String (options.sampleRate)
                  + " Hz is more frames than the tool counts";
            return false;
        }

        return true;
    }

    void printInfo (const juce::PluginDescription& description, juce::AudioPluginInstance& plugin)
    {
        std::cout << "name:         " << description.name << "\n"
                  << "manufacturer: " << description.manufacturerName << "\n"
                  << "version:      " << description.version << "\n"
                  << "category:     " << description.category << "\n"
                  << "format:       " << description.pluginFormatName << "\n"
                  << "unique id:    " << juce::String::toHexString (description.uniqueId) << "\n"
                  << "inputs:       " << plugin.getTotalNumInputChannels() << "\n"
                  << "outputs:      " << plugin.getTotalNumOutputChannels() << "\n"
                  << "latency:      " << plugin.getLatencySamples() << " samples\n"
                  << "programs:     " << plugin.getNumPrograms() << " (\"" << plugin.getProgramName (0) << "\")\n"
                  << "parameters:   " << plugin.getParameters().size() << "\n";

        for (auto* parameter : plugin.getParameters())
        {
            // A choice lists every text --set takes; a switch and a number show their two ends.
            const auto steps = ParameterText::stepTexts (*parameter);
            const auto values = steps.size() > 2
                              ? "choices " + steps.joinIntoString (", ")
                              : "range " + parameter->getText (0.0f, 16) + " .. " + parameter->getText (1.0f, 16);

            std::cout << "  " << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 2)
                      << "  " << stringIdFor (*parameter).paddedRight (' ', 12)
                      << "  " << parameter->getName (64).quoted().paddedRight (' ', 16)
                      << "  " << values
                      << "  value " << parameter->getText (parameter->getValue(), 16)
                      << "  default " << parameter->getText (parameter->getDefaultValue(), 16)
                      << "  label " << parameter->getLabel().quoted() << "\n";
        }
    }

    // A state for --load-state, refused unless it is one the plug-in takes: JUCE's hosting and the
    // plug-in both pass over a state they cannot read, which would render the defaults instead.
    bool readState (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = file.isDirectory() ? "a folder, not a state file" : "no such file";
            return false;
        }

        if (file.getSize() > largestStateBytes)
        {
            error = "at " + juce::String (file.getSize()) + " bytes, far larger than any state the plug-in saves";
            return false;
        }

        if (! file.loadFileAsData (state))
        {
            error = "cannot read it";
            return false;
        }

        return HostedPlugin::isSavedState (state, error);
    }

    bool writeState (const juce::File& file, const juce::MemoryBlock& state, juce::String& error)
    {
        OutputFile output (file);

        if (! output.open (false, error))
            return false;

        if (! output.stream().write (state.getData(), state.getSize()))
        {
            error = output.abandon();
            return false;
        }

        return output.commit (error);
    }

    // The plug-in reports its latency when prepared and from its first block after an oversampling
    // change (the settings reach it with that block); the VST3 client passes it on through the
    // message thread, as it does in a DAW, and on a busy machine that can take a while. After one
    // silent block the plug-in's figure is final, and the message loop runs until the host has it:
    // a render with a figure the host has not learnt would come out shifted.
    bool settleLatency (juce::AudioPluginInstance& plugin, int blockSize, juce::String& error)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (silence, midi);
        plugin.reset();

        if (HostedPlugin::waitUntilLatencyIsLearnt (plugin, latencyTimeoutMilliseconds))
            return true;

        error = "the host did not learn the plug-in's latency within "
              + juce::String (latencyTimeoutMilliseconds / 1000) + " s (the plug-in reports "
              + juce::String (HostedPlugin::latencyThePluginReports (plugin)) + " samples, the host has "
              + juce::String (plugin.getLatencySamples()) + ")";
        return false;
    }

    // What a render processes, handed over a block at a time.
    struct Signal
    {
        juce::int64 length = 0;
        std::function<void (juce::AudioBuffer<float>&, int)> readNext;  // fills the block's first frames
    };

    // Streams the signal through the plug-in in host-sized blocks, and drops the reported latency
    // so the file lines up with its source the way a DAW's delay compensation would: the blocks run
    // on past the end of the signal, with silence, by the latency. Nothing longer than a block is
    // held, however long the signal. False when the writer failed.
    bool stream (juce::AudioPluginInstance& plugin, const Signal& signal, int blockSize, juce::AudioFormatWriter& writer)
    {
        const juce::int64 latency = plugin.getLatencySamples();
        const juce::int64 total = signal.length + latency;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        for (juce::int64 start = 0; start < total; start += blockSize)
        {
            const auto n = static_cast<int> (juce::jmin<juce::int64> (blockSize, total - start));
            const auto fromSignal = static_cast<int> (juce::jlimit<juce::int64> (0, n, signal.length - start));
            block.setSize (2, n, false, false, true);

            if (fromSignal > 0)
                signal.readNext (block, fromSignal);

            for (int ch = 0; ch < 2; ++ch)
                block.clear (ch, fromSignal, n - fromSignal);

            plugin.processBlock (block, midi);

            // The plug-in's frame start + i is the file's frame start + i - latency.
            const auto firstKept = juce::jmax (start, latency);

            if (firstKept < start + n
                && ! writer.writeFromAudioSampleBuffer (block, static_cast<int> (firstKept - start),
                                                        static_cast<int> (start + n - firstKept)))
                return false;
        }

        return true;
    }

    // Renders into a 24-bit WAV that takes the place of what was at the path only once it is whole.
    bool render (juce::AudioPluginInstance& plugin, const Signal& signal, double sampleRate, int blockSize,
                 const juce::File& wavFile, juce::String& error)
    {
        wavFile.getParentDirectory().createDirectory();
        OutputFile file (wavFile);

        if (! file.open (true, error))
            return false;

        auto handedOver = file.streamToHandOver();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (handedOver.get(), sampleRate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write " + wavFile.getFullPathName() + ": JUCE's WAV writer refused a stereo 24-bit file at "
                  + juce::String (sampleRate) + " Hz";
            return false;
        }

        handedOver.release();
        const bool written = stream (plugin, signal, blockSize, *writer);

        // The writer puts the final length into the header as it goes.
        writer.reset();

        if (! written)
        {
            error = file.abandon();
            return false;
        }

        return file.commit (error);
    }

    // Says what of the input file a render uses, where that is not simply all of it.
    void describeWhatIsUsed (const InputAudioFile& input, const juce::File& file)
    {
        const auto path = file.getFullPathName();

        if (input.statedLength() > input.length())
            std::cerr << "vorlund-host: " << path << " holds " << input.length() << " frames, though its header promises "
                      << input.statedLength() << "; rendering the " << input.length() << " it holds\n";

        if (input.numChannels() > 2)
            std::cerr << "vorlund-host: " << path << " has " << input.numChannels()
                      << " channels and the plug-in takes 2: rendering channels 1 and 2, leaving out "
                      << (input.numChannels() == 3 ? juce::String ("channel 3")
                                                   : "channels 3 to " + juce::String (input.numChannels()))
                      << "\n";
    }

    int run (const Options& options)
    {
        const auto bundle = HostedPlugin::bundleFor (options.module);
        juce::String error;
        juce::PluginDescription description;

        if (! HostedPlugin::describe (bundle, description, error))
        {
            std::cerr << "vorlund-host: " << error << "\n";
            return 1;
        }

        InputAudioFile input;
        double sampleRate = options.sampleRate;

        if (options.input != juce::File())
        {
            if (! input.open (options.input, error))
            {
                std::cerr << "vorlund-host: " << error << "\n";
                return 1;
            }

            sampleRate = input.sampleRate();

            if (! (sampleRate > 0.0 && sampleRate <= highestSampleRate))
            {
                std::cerr << "vorlund-host: cannot render " << options.input.getFullPathName() << ": its sample rate, "
                          << static_cast<juce::int64> (sampleRate) << " Hz, is beyond the " << highestSampleRate
                          << " Hz the tool renders at most\n";
                return 1;
            }
        }

        auto plugin = HostedPlugin::load (bundle, sampleRate, options.blockSize, error);

        if (plugin == nullptr)
        {
            std::cerr << "vorlund-host: cannot load " << bundle.getFullPathName() << ": " << error << "\n";
            return 1;
        }

        if (options.loadState != juce::File())
        {
            juce::MemoryBlock state;

            if (! readState (options.loadState, state, error))
            {
                std::cerr << "vorlund-host: --load-state " << options.loadState.getFullPathName() << ": " << error
                          << "\n";
                return 1;
            }

            plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        // Every setting is checked before any is made, so a bad one leaves nothing half done.
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> changes;

        for (const auto& id : options.settingOrder)
        {
            auto* parameter = HostedPlugin::findParameter (*plugin, id);

            if (parameter == nullptr)
            {
                std::cerr << "vorlund-host: no parameter with the ID " << id.quoted()
                          << "; --info lists the IDs\n";
                return 1;
            }

            const auto& text = options.settings[id];
            const auto value = ParameterText::parse (*parameter, text);

            if (! value.has_value())
            {
                std::cerr << "vorlund-host: " << id.quoted() << " takes " << ParameterText::describeAccepted (*parameter)
                          << ", not " << text.quoted() << "\n";
                return 1;
            }

            changes.emplace_back (parameter, *value);
        }

        for (const auto& [parameter, value] : changes)
            parameter->setValueNotifyingHost (value);

        plugin->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
        plugin->prepareToPlay (sampleRate, options.blockSize);

        if (! settleLatency (*plugin, options.blockSize, error))
        {
            std::cerr << "vorlund-host: " << error << "\n";
            return 1;
        }

        if (options.info)
            printInfo (description, *plugin);

        if (options.render != juce::File())
        {
            Signal signal;
            TestSignals::Sine sine (sampleRate, 1000.0, -18.0f);
            TestSignals::Groove groove (sampleRate);

            if (options.input != juce::File())
            {
                describeWhatIsUsed (input, options.input);
                signal = { input.length(), [&input] (auto& block, int n) { input.readNext (block, n); } };
            }
            else
            {
                signal.length = TestSignals::lengthInFrames (sampleRate, options.seconds);

                if (options.signal == "sine")
                    signal.readNext = [&sine] (auto& block, int n) { sine.render (block, n); };
                else
                    signal.readNext = [&groove] (auto& block, int n) { groove.render (block, n); };
            }

            if (! render (*plugin, signal, sampleRate, options.blockSize, options.render, error))
            {
                std::cerr << "vorlund-host: " << error << "\n";
                return 1;
            }

            std::cout << "rendered " << juce::String (static_cast<double> (signal.length) / sampleRate, 2) << " s at "
                      << sampleRate << " Hz (latency " << plugin->getLatencySamples() << " samples compensated) to "
                      << options.render.getFullPathName() << "\n";
        }

        if (options.saveState != juce::File())
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);

            if (! writeState (options.saveState, state, error))
            {
                std::cerr << "vorlund-host: " << error << "\n";
                return 1;
            }

            std::cout << "saved state (" << state.getSize() << " bytes) to " << options.saveState.getFullPathName() << "\n";
        }

        if (options.screenshot != juce::File())
        {
            if (! EditorScreenshot::capture (*plugin, options.screenshotScale.value_or (0.0), options.screenshot, error))
            {
                std::cerr << "vorlund-host: screenshot failed: " << error << "\n";
                return 1;
            }

            std::cout << "wrote the editor's picture to " << options.screenshot.getFullPathName() << "\n";
        }

        plugin->releaseResources();
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    options.module = juce::File (VORLUND_DEFAULT_MODULE);
    juce::String error;

    if (args.isEmpty() || ! parse (args, options, error))
    {
        if (error.isNotEmpty())
            std::cerr << "vorlund-host: " << error << "\n";

        std::cerr << usage;
        return error.isNotEmpty() || args.isEmpty() ? 2 : 0;
    }

    if (options.screenshot != juce::File())
    {
        std::string reason;

        if (! ScreenGrab::displayAnswers (reason))
        {
            std::cerr << "vorlund-host: --screenshot needs an X display: " << reason
                      << "; run it under tools/run-under-xvfb.sh\n";
            return 1;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
