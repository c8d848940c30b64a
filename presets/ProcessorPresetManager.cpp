#include "presets/ProcessorPresetManager.h"

#include "core/StavelAudioProcessor.h"
#include "presets/FilePaths.h"
#include "presets/PresetBox.h"

#include <filesystem>
#include <optional>

namespace
{
    // The blob goes to a hidden file beside the preset and only a complete copy is renamed over the
    // old one, which replaces it in one step. So a write that fails half way (full disk, quota) leaves
    // the previous preset whole, and an old file that could not be deleted is never appended to.
    void replaceFileContent (const juce::File& target, const juce::MemoryBlock& content)
    {
        if (target == juce::File() || target.isDirectory())
            return;

        // Not named with the preset extension, so a leftover from a crash is never listed as a preset.
        const auto temporary = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(),
                                                                                    ".part", false);
        bool complete = false;

        {
            juce::FileOutputStream stream (temporary, ProcessorPresetManager::writeBufferSize);

            if (! stream.openedOk())
                return;

            complete = content.isEmpty() || stream.write (content.getData(), content.getSize());
            stream.flush();
            complete = complete && stream.getStatus().wasOk();
        }

        // A short write is not always reported by the stream, so the size on disk has the last word.
        complete = complete && temporary.getSize() == static_cast<juce::int64> (content.getSize());

        std::error_code error;

        if (complete)
            std::filesystem::rename (toFilesystemPath (temporary), toFilesystemPath (target), error);

        if (! complete || error)
            temporary.deleteFile();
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
void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file,
                                         std::function<void()> afterSave)
{
    if (file != juce::File())
    {
        writePreset (listenerToExclude, file);

        if (afterSave != nullptr)
            afterSave();

        return;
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
                     writePreset (listenerIsGone ? nullptr : listenerToExclude, chosen);

                     if (afterSave != nullptr)
                         afterSave();
                 });
}

void ProcessorPresetManager::savePreset (juce::File file)
{
    savePreset (nullptr, file);
}

void ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    auto& state = valueTreeState.state;

    // The two properties are set before the state is taken, so every file records its own name
    // and comes back unmodified.
    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, name, nullptr);
        state.setProperty (presetModifiedId, false, nullptr);
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    replaceFileContent (file, blob);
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
    // On Linux a folder opens as a stream whose reads all fail, which would never reach its end.
    if (file.isDirectory())
        return;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    juce::MemoryBlock blob;

    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (blob, -1) == 0)
            break;

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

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
