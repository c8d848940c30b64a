#include "presets/PresetBox.h"

#include "presets/FilePaths.h"

#include <filesystem>

namespace
{
    // Case-insensitive on every platform, so the list reads the same on each: "Bass 2" comes
    // before "Bass" (the blank sorts before the extension's dot).
    struct PresetFileOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    };

    // The folder with every link on its path resolved: two routes to one folder give one answer.
    juce::String realPathOf (const juce::File& folder)
    {
        std::error_code error;
        const auto real = std::filesystem::canonical (toFilesystemPath (folder), error);
        return error ? folder.getFullPathName() : toPathName (real);
    }
}

//==============================================================================
PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetManager (manager),
      presetFolder (manager.presetFolder),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected (textWhenNothingSelected);
    setTextWhenNoChoicesAvailable (textWhenNoPresets);
    onChange = [this] { loadSelectedPreset(); };
    bindStateValues();
    state().addListener (this);
    refreshPresetList();
}

PresetBox::~PresetBox()
{
    state().removeListener (this);
}

void PresetBox::bindStateValues()
{
    currentNameValue.referTo (state().getPropertyAsValue (presetManager.currentPresetId, nullptr, true));
    modifiedValue.referTo (state().getPropertyAsValue (presetManager.presetModifiedId, nullptr, true));
}

//==============================================================================
void PresetBox::refreshPresetList()
{
    presetManager.presetFiles.clear();
    clear (juce::sendNotificationAsync);
    addPresetsFromFolder (*getRootMenu(), presetFolder);
    nextItemId = 1;

    setText (currentNameValue.toString(), juce::dontSendNotification);

    if (static_cast<bool> (modifiedValue.getValue()))
        setText (getItemText (getSelectedItemIndex()) + modifiedMark, juce::dontSendNotification);
}

void PresetBox::addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder)
{
    foldersBeingScanned.add (realPathOf (folder));

    juce::Array<juce::File> levelPresets;
    PresetFileOrder order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto f = entry.getFile();

        // The extension is tested first: a folder named like a preset is listed as one.
        if (f.hasFileExtension (presetExtension))
        {
            levelPresets.addSorted (order, f);
        }
        else if (f.isDirectory())
        {
            if (foldersBeingScanned.contains (realPathOf (f)))
                continue;

            juce::PopupMenu subMenu;
            addPresetsFromFolder (subMenu, f);
            menu.addSubMenu (f.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& f : levelPresets)
    {
        menu.addItem (nextItemId, f.getFileNameWithoutExtension(), true, false);
        ++nextItemId;
        presetManager.presetFiles.add (f);
    }

    foldersBeingScanned.remove (foldersBeingScanned.size() - 1);
}

//==============================================================================
void PresetBox::saveCurrentPreset()
{
    const juce::Component::SafePointer<PresetBox> self (this);

    // After a failed save the manager has left the name and the modified mark as they were, and
    // the refreshed box shows them again.
    presetManager.savePreset (this, juce::File(), [self] (bool)
    {
        if (self != nullptr)
            self->refreshPresetList();
    });
}

void PresetBox::deleteSelectedPreset()
{
    const int i = getSelectedItemIndex();
    const auto& files = presetManager.presetFiles;
    const auto f = juce::isPositiveAndBelow (i, files.size()) ? files[i] : juce::File();

    if (! presetManager.deleteFileIfExists (f))
        return;

    modifiedValue = false;
    currentNameValue = juce::String();

    refreshPresetList();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const int numItems = getNumItems();

    if (numItems == 0)
        return;

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    int i = getSelectedItemIndex();

    if (i <= 0)
        i = getNumItems();

    setSelectedItemIndex (i - 1, juce::sendNotificationAsync);
}

void PresetBox::loadSelectedPreset()
{
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);
    presetManager.loadPresetAtIndex (getSelectedItemIndex(), this);
}

//==============================================================================
void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // A host that restores its session swaps the whole tree under the box. The two values follow
    // it, or a later delete would clear the preset name in a tree nobody uses any more and the
    // session would go on naming a preset that is gone. What the box shows stays as it was.
    bindStateValues();
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoadingPreset)
        return;

    // Always the tree the state holds now: after a host restores a state the bound Values still
    // point at the previous one.
    const auto& modifiedId = presetManager.presetModifiedId;
    const auto& nameId = presetManager.currentPresetId;
    const bool modified = static_cast<bool> (state().getProperty (modifiedId));

    if (property == nameId)
    {
        state().setProperty (modifiedId, false, nullptr);
        refreshPresetList();
    }
    else if (property == modifiedId)
    {
        if (modified)
            setText (getItemText (getSelectedItemIndex()) + modifiedMark, juce::dontSendNotification);
        else
            setText (state().getProperty (nameId).toString(), juce::sendNotificationAsync);
    }
    else if (! modified)
    {
        state().setProperty (modifiedId, true, nullptr);
    }
}
