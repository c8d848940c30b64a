#include "presets/PresetBox.h"

#include "presets/PresetFileAccess.h"

#include <set>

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
}

// What one scan of the preset folder has used up so far.
struct PresetBox::FolderScan
{
    // Every folder the scan has taken in, however it got there, so that links can neither lead it
    // round in a circle nor list one folder many times over.
    std::set<juce::String> foldersTaken;
    int entriesLeft = maximumScannedEntries;
    bool cutShort = false;
};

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
    FolderScan scan;
    scan.foldersTaken.insert (PresetFileAccess::statusOf (folder).folderIdentity);

    addPresetsFromFolder (menu, folder, scan, 0);

    // A section header: JUCE's line that cannot be chosen, and that the box does not count as an item.
    if (scan.cutShort)
        menu.addSectionHeader (listCutShortText);
}

void PresetBox::addPresetsFromFolder (juce::PopupMenu& menu, const juce::File& folder, FolderScan& scan, int depth)
{
    using PresetFileAccess::Kind;

    juce::Array<juce::File> levelPresets;
    juce::Array<juce::File> subFolders;
    PresetFileOrder order;

    // The whole level is read before any of its sub-folders, so a sub-folder that uses up the scan
    // cannot hide the presets beside it. The list comes out the same: sub-menus still take their
    // items' numbers before the level's own presets.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        if (scan.entriesLeft == 0)
        {
            scan.cutShort = true;
            break;
        }

        --scan.entriesLeft;

        const auto f = entry.getFile();
        const auto status = PresetFileAccess::statusOf (f);

        // The extension is tested first: a folder named like a preset is listed as one. Nothing
        // else but files is: choosing a pipe would wait for a writer, and a device, a socket or a
        // link that leads nowhere holds no preset either.
        if (f.hasFileExtension (presetExtension))
        {
            if (status.kind != Kind::other)
                levelPresets.addSorted (order, f);
        }
        else if (status.kind == Kind::folder && ! scan.foldersTaken.count (status.folderIdentity))
        {
            if (depth == maximumFolderDepth)
            {
                scan.cutShort = true;
                continue;
            }

            scan.foldersTaken.insert (status.folderIdentity);
            subFolders.add (f);
        }
    }

    for (const auto& f : subFolders)
    {
        // What the scan has not read of a folder, it does not show as empty.
        if (scan.entriesLeft == 0)
        {
            scan.cutShort = true;
            break;
        }

        juce::PopupMenu subMenu;
        addPresetsFromFolder (subMenu, f, scan, depth + 1);
        menu.addSubMenu (f.getFileNameWithoutExtension(), std::move (subMenu), true);
    }

    for (const auto& f : levelPresets)
    {
        menu.addItem (nextItemId, f.getFileNameWithoutExtension(), true, false);
        ++nextItemId;
        presetManager.presetFiles.add (f);
    }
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
