#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>

class StavelAudioProcessor;
class PresetBox;

// What the manager asks the user for when it needs a file: the dialog's title, where it opens,
// which files it shows and JUCE's FileBrowserComponent flags (open or save, overwrite warning).
struct PresetFileRequest
{
    juce::String title;
    juce::File initialFileOrDirectory;
    juce::String filePatterns;
    int flags = 0;
};

// Shows a file dialog without blocking and later hands the chosen file, or the empty file when the
// user cancels, to the second argument. The default one opens JUCE's native chooser; tests swap it.
using PresetFileChooser = std::function<void (const PresetFileRequest&, std::function<void (const juce::File&)>)>;

// Keeps the presets as state-blob files in one folder under the user's documents, sets the two preset
// properties that travel in every state blob, and holds the list of files the preset box shows.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (StavelAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetFolder, const juce::String& presetExtension);
    ~ProcessorPresetManager();

    // Writes the current state to file; the empty file asks the user for one first. The rest of the
    // save, and then afterSave, run once the user has answered (cancelling included); afterSave is
    // told whether the file was written. A save that wrote nothing leaves the preset name and the
    // modified mark as they were, except a cancelled dialog, which clears the name.
    // Returns whether the file was written before the call returned (so false while a dialog is open).
    bool savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file,
                     std::function<void (bool written)> afterSave = {});
    bool savePreset (juce::File file);

    // Hands all of the file's bytes to the processor; a file that does not exist asks the user for one.
    // A given box is rebound to the loaded state afterwards.
    void loadPreset (juce::File file, PresetBox* box);
    void loadPreset (juce::File file);
    void loadPresetAtIndex (int index, PresetBox* box);

    bool deleteFileIfExists (juce::File file);

    // The files of the box's items, item index = array index, as of the box's last scan.
    const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }

    void setFileChooser (PresetFileChooser newChooser);

    static constexpr const char* defaultPresetName = "Default";
    static constexpr const char* saveChooserTitle = "Choose output file location...";
    static constexpr const char* openChooserTitle = "Choose preset...";
    static constexpr const char* newPresetName = "New Preset";
    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode
                                          | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int openChooserFlags = juce::FileBrowserComponent::openMode
                                          | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int writeBufferSize = 16384;

    // A state is about 1.3 KB; a preset file above this is refused unread, as reading it whole would
    // take that much memory on the message thread.
    static constexpr size_t maximumPresetBytes = 1 << 20;

private:
    friend class PresetBox;

    void createDefaultPresetIfMissing();
    bool writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file);
    void readPreset (const juce::File& file, PresetBox* box);
    void launchNativeChooser (const PresetFileRequest& request, std::function<void (const juce::File&)> onChosen);

    StavelAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetFolder;
    juce::String presetExtension;

    PresetFileChooser fileChooser;
    std::unique_ptr<juce::FileChooser> nativeChooser;
    bool nativeChooserIsOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
