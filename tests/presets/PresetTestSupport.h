#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

#include "core/StavelAudioProcessor.h"
#include "presets/ProcessorPresetManager.h"
#include "tests/support/TemporaryHome.h"

namespace juce
{
    // JUCE's own message-loop step (Linux run loop); the plug-in build has no modal loops to run one.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace PresetTest
{
    inline const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    inline const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };

    // Delivers every message already posted, the ComboBox's asynchronous change notifications among them.
    inline void deliverPendingMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Stands in for the file dialog: records what the manager asked and answers when the test says so.
    struct ScriptedChooser
    {
        std::vector<PresetFileRequest> requests;
        std::function<void (const juce::File&)> pendingAnswer;

        void installIn (ProcessorPresetManager& manager)
        {
            manager.setFileChooser ([this] (const PresetFileRequest& request, std::function<void (const juce::File&)> onChosen)
            {
                requests.push_back (request);
                pendingAnswer = std::move (onChosen);
            });
        }

        bool isOpen() const { return pendingAnswer != nullptr; }

        void answer (const juce::File& chosen)
        {
            ASSERT_TRUE (isOpen());
            auto callback = std::exchange (pendingAnswer, nullptr);
            callback (chosen);
        }

        void cancel() { answer (juce::File()); }
    };

    inline juce::File presetFolder() { return StavelAudioProcessor::getPresetFolder(); }

    inline bool liesInsideTemporaryHome (const juce::File& f)
    {
        return f.isAChildOf (juce::File (TemporaryHome::path()));
    }

    // Empties the preset folder; refuses to touch anything outside the temporary home.
    inline void emptyPresetFolder()
    {
        const auto folder = presetFolder();
        ASSERT_TRUE (liesInsideTemporaryHome (folder)) << folder.getFullPathName();

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();

            if (f.isSymbolicLink() || ! f.isDirectory())
                f.deleteFile();
            else
                f.deleteRecursively (false);
        }
    }

    inline float parameterValue (StavelAudioProcessor& processor, const juce::String& id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Moves a parameter the way a host or a knob does and lets the parameter tree write it into its
    // value tree at once, which its timer would otherwise do a little later.
    inline void changeParameter (StavelAudioProcessor& processor, const juce::String& id, float value)
    {
        auto& tree = processor.getValueTreeState();
        auto* parameter = tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        tree.copyState();
    }

    inline juce::MemoryBlock stateOf (StavelAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    inline juce::MemoryBlock contentOf (const juce::File& f)
    {
        juce::MemoryBlock content;
        f.loadFileAsData (content);
        return content;
    }

    // A preset file as the plug-in writes it: the processor's present state under the given name,
    // with optional raw values for some parameters written straight into their children.
    inline void writePresetFile (StavelAudioProcessor& processor, const juce::File& file, const juce::String& storedName,
                                 std::initializer_list<std::pair<const char*, double>> values = {})
    {
        auto tree = processor.getValueTreeState().copyState();
        tree.setProperty (currentPresetId, storedName, nullptr);
        tree.setProperty (presetModifiedId, false, nullptr);

        for (const auto& [id, value] : values)
            tree.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        tree.writeToStream (stream);
    }

    inline juce::String currentName (StavelAudioProcessor& processor)
    {
        return processor.getValueTreeState().state.getProperty (currentPresetId).toString();
    }

    inline bool isMarkedModified (StavelAudioProcessor& processor)
    {
        return static_cast<bool> (processor.getValueTreeState().state.getProperty (presetModifiedId));
    }

    // Every processor of a test starts from an empty preset folder inside the temporary home.
    class PresetFolderTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (liesInsideTemporaryHome (presetFolder()));
            presetFolder().getParentDirectory().getParentDirectory().deleteRecursively (false);
        }

        void TearDown() override
        {
            presetFolder().getParentDirectory().getParentDirectory().deleteRecursively (false);
        }
    };
}
