// vorlund-host: a small command-line host that loads the built VST3 through JUCE's VST3 hosting,
// lists what the plug-in shows a DAW, sets parameters, renders audio and saves or loads its state.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

#include "tools/host/EditorScreenshot.h"
#include "tools/host/HostedPlugin.h"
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
        "  --info            print the plug-in's description and its parameters\n"
        "  --set ID=VALUE    set a parameter by its ID, as text the plug-in parses (knob1=12, os=4x, TypeB power=1)\n"
        "  --render OUT.wav  process audio through the plug-in and write a 24-bit WAV\n"
        "  --input IN.wav    audio to process (default: a generated groove)\n"
        "  --rate HZ         sample rate when no input is given (default 48000)\n"
        "  --block N         block size (default 512)\n"
        "  --seconds S       length of the generated signal (default 8)\n"
        "  --save-state FILE write the plug-in's state after the settings\n"
        "  --load-state FILE restore a state before the settings\n"
        "  --screenshot FILE open the editor in a window on the display ($DISPLAY) and write what it shows as PNG\n"
        "  --scale R         show the editor at R times its design size (0.5 to 1.5; default: as it opens)\n";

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
            else if (arg == "--signal")          options.signal = needValue();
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

                const auto id = pair.upToFirstOccurrenceOf ("=", false, false);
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
            std::cout << "  " << juce::String (parameter->getParameterIndex()).paddedLeft (' ', 2)
                      << "  " << stringIdFor (*parameter).paddedRight (' ', 12)
                      << "  " << parameter->getName (64).quoted().paddedRight (' ', 16)
                      << "  range " << parameter->getText (0.0f, 16) << " .. " << parameter->getText (1.0f, 16)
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
    // change; the VST3 client passes it on through the message thread, as it does in a DAW. One
    // silent block and a moment of message loop let the host learn it before anything is rendered.
    void settleLatency (juce::AudioPluginInstance& plugin, int blockSize)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (silence, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        plugin.reset();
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

            if (! options.loadState.loadFileAsData (state))
            {
                std::cerr << "vorlund-host: cannot read " << options.loadState.getFullPathName() << "\n";
                return 1;
            }

            plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

        for (const auto& id : options.settingOrder)
        {
            if (! HostedPlugin::setParameterFromText (*plugin, id, options.settings[id]))
            {
                std::cerr << "vorlund-host: no parameter with the ID \"" << id << "\"\n";
                return 1;
            }
        }

        plugin->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
        plugin->prepareToPlay (sampleRate, options.blockSize);
        settleLatency (*plugin, options.blockSize);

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

    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
