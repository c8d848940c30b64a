// vorlund-host: a small command-line host that loads the built VST3 through JUCE's VST3 hosting,
// lists what the plug-in shows a DAW, sets parameters, renders audio and saves or loads its state.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/EditorScreenshot.h"
#include "tools/host/HostedPlugin.h"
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
        "  --rate HZ         sample rate when no input is given (default 48000)\n"
        "  --block N         block size (default 512)\n"
        "  --seconds S       length of the generated signal (default 8)\n"
        "  --save-state FILE write the plug-in's state after the settings\n"
        "  --load-state FILE restore a state before the settings\n"
        "  --screenshot FILE open the editor in a window on the display ($DISPLAY) and write what it shows as PNG\n"
        "  --scale R         show the editor at R times its design size (0.5 to 1.5; default: as it opens)\n";

    // How long the host waits to learn the plug-in's latency. With renders at the lowest priority
    // beside a busy thread on every core it took under half a second; this bound is only reached
    // when the figure never comes.
    constexpr int latencyTimeoutMilliseconds = 5000;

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
        double screenshotScale = 0.0;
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

            if (arg == "--info")                 options.info = true;
            else if (arg == "--module")          options.module = cwd.getChildFile (needValue());
            else if (arg == "--load-state")      options.loadState = cwd.getChildFile (needValue());
            else if (arg == "--save-state")      options.saveState = cwd.getChildFile (needValue());
            else if (arg == "--render")          options.render = cwd.getChildFile (needValue());
            else if (arg == "--input")           options.input = cwd.getChildFile (needValue());
            else if (arg == "--signal")          options.signal = needValue().trim();
            else if (arg == "--rate")            options.sampleRate = needValue().getDoubleValue();
            else if (arg == "--block")           options.blockSize = needValue().getIntValue();
            else if (arg == "--seconds")         options.seconds = needValue().getDoubleValue();
            else if (arg == "--screenshot")      options.screenshot = cwd.getChildFile (needValue());
            else if (arg == "--scale")           options.screenshotScale = needValue().getDoubleValue();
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

        if (options.screenshotScale < 0.0 || (options.screenshotScale > 0.0 && options.screenshot == juce::File()))
        {
            error = "--scale wants a positive ratio and goes with --screenshot";
            return false;
        }

        if (options.signal != "groove" && options.signal != "sine")
        {
            error = "--signal is groove or sine, not " + options.signal.quoted();
            return false;
        }

        if (options.sampleRate <= 0 || options.blockSize <= 0 || options.seconds <= 0)
        {
            error = "rate, block and seconds must be positive";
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

    bool readAudio (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            error = "cannot read " + file.getFullPathName();
            return false;
        }

        audio.setSize (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, reader->numChannels > 1);
        sampleRate = reader->sampleRate;
        return true;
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

        if (! file.loadFileAsData (state))
        {
            error = "cannot read it";
            return false;
        }

        return HostedPlugin::isSavedState (state, error);
    }

    bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     juce::String& error)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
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

    // Processes the input in host-sized blocks and drops the reported latency, so the file lines
    // up with its source the way a DAW's delay compensation would.
    juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                      int blockSize)
    {
        const int latency = plugin.getLatencySamples();
        const int total = input.getNumSamples() + latency;
        juce::AudioBuffer<float> work (2, total);
        work.clear();

        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, input.getNumSamples());

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, work, ch, start, n);

            plugin.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, start, block, ch, 0, n);
        }

        const int reportedLatency = plugin.getLatencySamples();
        juce::AudioBuffer<float> out (2, input.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, work, ch, juce::jmin (reportedLatency, latency), input.getNumSamples());

        return out;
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

        juce::AudioBuffer<float> input;
        double sampleRate = options.sampleRate;

        if (options.render != juce::File())
        {
            if (options.input != juce::File())
            {
                if (! readAudio (options.input, input, sampleRate, error))
                {
                    std::cerr << "vorlund-host: " << error << "\n";
                    return 1;
                }
            }
            else if (options.signal == "sine")
            {
                input = TestSignals::sine (sampleRate, options.seconds, 1000.0, -18.0f);
            }
            else
            {
                input = TestSignals::demoGroove (sampleRate, options.seconds);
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
            const auto output = process (*plugin, input, options.blockSize);

            if (! writeAudio (options.render, output, sampleRate, error))
            {
                std::cerr << "vorlund-host: " << error << "\n";
                return 1;
            }

            std::cout << "rendered " << juce::String (output.getNumSamples() / sampleRate, 2) << " s at "
                      << sampleRate << " Hz (latency " << plugin->getLatencySamples() << " samples compensated) to "
                      << options.render.getFullPathName() << "\n";
        }

        if (options.saveState != juce::File())
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);

            if (! options.saveState.replaceWithData (state.getData(), state.getSize()))
            {
                std::cerr << "vorlund-host: cannot write " << options.saveState.getFullPathName() << "\n";
                return 1;
            }

            std::cout << "saved state (" << state.getSize() << " bytes) to " << options.saveState.getFullPathName() << "\n";
        }

        if (options.screenshot != juce::File())
        {
            if (! EditorScreenshot::capture (*plugin, options.screenshotScale, options.screenshot, error))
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
