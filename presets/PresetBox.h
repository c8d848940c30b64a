#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/ProcessorPresetManager.h"

// The editor's drop-down list of the preset folder, sub-folders as sub-menus: it loads the chosen
// preset, shows the current name with a trailing "*" once the parameters change, and saves,
// deletes and steps through the presets for the editor's preset buttons.
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    void saveCurrentPreset();
    void deleteSelectedPreset();
    void selectPreviousPreset();
    void selectNextPreset();

    void bindStateValues();
    void refreshPresetList();
    void addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    static constexpr const char* textWhenNothingSelected = "No Preset Selected";
    static constexpr const char* textWhenNoPresets = "No Presets In Directory";
    static constexpr const char* modifiedMark = "*";

    // However large or however linked the preset folder, the list is built while the editor opens
    // and must not keep it from showing: folders deeper than this below the preset folder are not
    // opened, and the scan reads no more than this many entries. A list cut short ends with a line
    // that says so, which cannot be chosen.
    static constexpr int maximumFolderDepth = 8;
    static constexpr int maximumScannedEntries = 10000;
    static constexpr const char* listCutShortText = "List cut short: folder too large";

private:
    friend class ProcessorPresetManager;

    struct FolderScan;

    void addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder, FolderScan& scan, int depth);
    void loadSelectedPreset();
    juce::ValueTree& state() noexcept { return presetManager.valueTreeState.state; }

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    juce::File presetFolder;
    juce::String presetExtension;
    juce::Value modifiedValue;
    juce::Value currentNameValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
