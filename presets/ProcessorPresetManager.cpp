#include "presets/ProcessorPresetManager.h"

#include "core/StavelAudioProcessor.h"
#include "presets/FilePaths.h"
#include "presets/PresetBox.h"
#include "presets/PresetFileAccess.h"

#include <filesystem>
#include <optional>

namespace
{
    // Short and of one length whatever the preset is called, so every name the file system takes
    // for a preset can be saved; not named with the preset extension, so a leftover from a crash is
    // never listed as a preset.
    juce::File temporaryFileBeside (const juce::File& target)
    {
        return target.getSiblingFile (".preset-" + juce::Uuid().toString() + ".part");
    }

    // Writes the whole content from the start of the file, cuts off whatever followed, and flushes
    // it, which for JUCE's file stream also syncs the file to the disk (fsync, FlushFileBuffers).
    bool writeWholeFile (juce::FileOutputStream& stream, const juce::MemoryBlock& content)
    {
        if (! stream.openedOk())
            return false;

        bool complete = stream.setPosition (0)
                     && (content.isEmpty() || stream.write (content.getData(), content.getSize()));

        complete = stream.truncate().wasOk() && complete;
        stream.flush();
        return complete && stream.getStatus().wasOk();
    }

    // The blob goes to a hidden file beside the preset and only a complete copy, synced to the disk,
    // is renamed over the old one, which replaces it in one step. So a write that fails half way
    // (full disk, quota, power loss) leaves the previous preset whole, and an old file that could not
    // be deleted is never appended to. Returns whether the preset file now holds the content.
    bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& content)
    {
        if (target == juce::File() || target.isDirectory())
            return false;

        const auto expectedSize = static_cast<juce::int64> (content.getSize());
        const auto temporary = temporaryFileBeside (target);
        bool temporaryOpened = false;
        bool complete = false;

        {
            juce::FileOutputStream stream (temporary, ProcessorPresetManager::writeBufferSize);
            temporaryOpened = stream.openedOk();
            complete = writeWholeFile (stream, content);
        }

        if (! temporaryOpened)
        {
            // A folder that takes no new entries may still let the preset file itself be written:
            // then it is written in place, the one way left to save it.
            bool written = false;

            {
                juce::FileOutputStream stream (target, ProcessorPresetManager::writeBufferSize);
                written = writeWholeFile (stream, content);
            }

            return written && target.getSize() == expectedSize;
        }

        // A short write is not always reported by the stream, so the size on disk has the last word.
        complete = complete && temporary.getSize() == expectedSize;

        std::error_code error;

        if (complete)
            std::filesystem::rename (toFilesystemPath (temporary), toFilesystemPath (target), error);

        if (complete && ! error)
            return true;

        temporary.deleteFile();
        return false;
    }
}

//==============================================================================
ProcessorPresetManager::ProcessorPresetManager (StavelAudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse,
                                                const juce::File& folder, const juce::String& extension)
    : processor (processorToUse),
      valueTreeState (stateToUse),
      presetFolder (folder),
      presetExtension (extension),
      fileChooser ([this] (const PresetFileRequest& request, std::function<void (const juce::File&)> onChosen)
                   {
                       launchNativeChooser (request, std::move (onChosen));
                   })
{
    if (! presetFolder.exists())
        presetFolder.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, juce::String (defaultPresetName), nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPresetIfMissing();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::createDefaultPresetIfMissing()
{
    const auto file = presetFolder.getChildFile (juce::String (defaultPresetName) + presetExtension);

    if (! file.existsAsFile())
        savePreset (nullptr, file);
}

void ProcessorPresetManager::setFileChooser (PresetFileChooser newChooser)
{
    fileChooser = std::move (newChooser);
}

//==============================================================================
bool ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file,
                                         std::function<void (bool written)> afterSave)
{
    if (file != juce::File())
    {
        const bool written = writePreset (listenerToExclude, file);

        if (afterSave != nullptr)
            afterSave (written);

        return written;
    }

    // The dialog answers later, so a box that asked may be gone by then: a destroyed listener is no
    // longer registered, and excluding its stale address could silence a new listener at that address.
    const juce::Component::SafePointer<juce::Component> excludedComponent (dynamic_cast<juce::Component*> (listenerToExclude));
    const bool excludesComponent = excludedComponent != nullptr;

    fileChooser ({ saveChooserTitle,
                   presetFolder.getNonexistentChildFile (newPresetName, presetExtension, true),
                   "*" + presetExtension,
                   saveChooserFlags },
                 [this, listenerToExclude, excludedComponent, excludesComponent, afterSave = std::move (afterSave)] (const juce::File& chosen)
                 {
                     const bool listenerIsGone = excludesComponent && excludedComponent == nullptr;
                     const bool written = writePreset (listenerIsGone ? nullptr : listenerToExclude, chosen);

                     if (afterSave != nullptr)
                         afterSave (written);
                 });

    return false;
}

bool ProcessorPresetManager::savePreset (juce::File file)
{
    return savePreset (nullptr, file);
}

bool ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
{
    auto& state = valueTreeState.state;

    // Parameter moves that the tree has not caught up with yet belong in the preset. Taking them in
    // first lets the box mark them as a change now, so the unmodified flag set below is the one
    // the file records.
    valueTreeState.copyState();

    const auto setPresetProperty = [&] (const juce::Identifier& id, const juce::var& value)
    {
        if (listenerToExclude != nullptr)
            state.setPropertyExcludingListener (listenerToExclude, id, value, nullptr);
        else
            state.setProperty (id, value, nullptr);
    };

    const auto previousName = state.getProperty (currentPresetId);
    const auto previousModified = state.getProperty (presetModifiedId);
    const bool hadName = state.hasProperty (currentPresetId);
    const bool hadModified = state.hasProperty (presetModifiedId);

    // The two properties are set before the state is taken, so every file records its own name
    // and comes back unmodified.
    setPresetProperty (currentPresetId, file.getFileNameWithoutExtension());
    setPresetProperty (presetModifiedId, false);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    if (replaceFileContent (file, blob))
        return true;

    // A cancelled dialog leaves no name (nothing was chosen to save under); any other save that
    // wrote nothing leaves the name and the modified mark as they were, so nothing looks saved.
    if (file != juce::File())
    {
        const auto restore = [&] (const juce::Identifier& id, bool had, const juce::var& value)
        {
            if (had)
                setPresetProperty (id, value);
            else
                state.removeProperty (id, nullptr);
        };

        restore (currentPresetId, hadName, previousName);
        restore (presetModifiedId, hadModified, previousModified);
    }

    return false;
}

//==============================================================================
void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    if (file.exists())
    {
        readPreset (file, box);
        return;
    }

    // When the box's change handler asked, its loading flag must also cover the load that the
    // dialog's answer starts later, or the load's own property writes would mark the preset modified.
    const bool loadingForBox = box != nullptr && box->isLoadingPreset;
    const juce::Component::SafePointer<PresetBox> safeBox (box);

    fileChooser ({ openChooserTitle, presetFolder, "*" + presetExtension, openChooserFlags },
                 [this, file, safeBox, loadingForBox] (const juce::File& chosen)
                 {
                     auto* boxNow = safeBox.getComponent();
                     std::optional<juce::ScopedValueSetter<bool>> loading;

                     if (boxNow != nullptr && loadingForBox)
                         loading.emplace (boxNow->isLoadingPreset, true);

                     readPreset (chosen != juce::File() ? chosen : file, boxNow);
                 });
}

void ProcessorPresetManager::loadPreset (juce::File file)
{
    loadPreset (file, nullptr);
}

void ProcessorPresetManager::readPreset (const juce::File& file, PresetBox* box)
{
    // Only a regular file of a plausible size: a pipe or a device named like a preset would hold
    // the message thread, and a huge file would be taken into memory whole. Either is left alone,
    // like a file that does not open.
    const auto blob = PresetFileAccess::readRegularFile (file, maximumPresetBytes);

    if (! blob.has_value())
        return;

    processor.setStateInformation (blob->getData(), static_cast<int> (blob->getSize()));

    if (box != nullptr)
        box->bindStateValues();
}

void ProcessorPresetManager::loadPresetAtIndex (int index, PresetBox* box)
{
    if (index == -1)
        return;

    if (static_cast<unsigned int> (index) < static_cast<unsigned int> (presetFiles.size()))
        loadPreset (presetFiles[index], box);
    else
        loadPreset (juce::File(), box);
}

bool ProcessorPresetManager::deleteFileIfExists (juce::File file)
{
    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    return true;
}

//==============================================================================
void ProcessorPresetManager::launchNativeChooser (const PresetFileRequest& request,
                                                  std::function<void (const juce::File&)> onChosen)
{
    // Plug-ins must not run modal loops inside a host's event loop, so the dialog runs
    // asynchronously. A second request while it is open is dropped, as a modal dialog would
    // have kept the click from arriving at all.
    if (nativeChooserIsOpen)
        return;

    nativeChooser = std::make_unique<juce::FileChooser> (request.title, request.initialFileOrDirectory,
                                                         request.filePatterns, true, false, nullptr);
    nativeChooserIsOpen = true;

    // The chooser belongs to this manager, so destroying the manager closes the dialog and the
    // callback never runs on a dead manager.
    nativeChooser->launchAsync (request.flags, [this, onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                                {
                                    nativeChooserIsOpen = false;
                                    onChosen (chooser.getResult());
                                });
}
