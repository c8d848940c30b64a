/*
 * Tests the processor's preset manager against a temporary home: creating the preset folder and
 * default preset at construction, saving through a file chooser, overwriting and failed writes,
 * loading hostile or unreadable files, and behaviour when the folder cannot exist. Each test
 * builds real StavelAudioProcessor objects and drives their manager directly. A ScriptedChooser
 * installed in the manager records every chooser request and lets the test answer or cancel it
 * later, so the asynchronous save and load paths can be stepped through. Local helpers list the
 * folder, make file writes fail past a byte limit, and count ValueTree property notifications.
 */
#include "tests/presets/PresetTestSupport.h"

#include "presets/PresetBox.h"

#include "tests/support/Watchdog.h"

#include <csignal>
#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace PresetTest;

namespace
{
    // The preset that the constructor writes into a fresh folder and that the tests load to reset
    // parameters.
    juce::File defaultPreset() { return presetFolder().getChildFile ("Default.rcp"); }

    // Lists files and directories directly inside the preset folder, without recursion, so a
    // leftover temporary file or stray folder from a save would show up in the comparison.
    juce::StringArray namesInPresetFolder()
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*",
                                                                juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Sorting case-sensitively gives a fixed order, so the result can be compared with a
        // StringArray literal.
        names.sort (false);
        return names;
    }

    // Makes every file write of this process fail past a few bytes, the way a full disk or a quota
    // does; works for any user, root included.
    class FileSizeLimit
    {
    public:
        // Saves the current limit, then ignores SIGXFSZ so an over-limit write returns an error
        // instead of ending the test process, and lowers only the soft limit, which needs no
        // privilege.
        explicit FileSizeLimit (rlim_t maxBytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            limited.rlim_cur = maxBytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        // Restores the limit before the signal handler, so no write can raise SIGXFSZ while the
        // old handler is back but the low limit is still in force.
        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        // Limit and handler in force before construction, put back by the destructor.
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    // Counts property-change callbacks so a test can tell which listeners heard a save's writes.
    struct CountingListener : juce::ValueTree::Listener
    {
        int calls = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++calls; }
    };
}

// Empty subclass so these tests run on the PresetFolderTest fixture under the PresetManager name.
class PresetManager : public PresetFolderTest
{
};

//==============================================================================
TEST_F (PresetManager, PresetFolderLiesInTheTemporaryDocumentsFolder)
{
    const juce::File documents (TemporaryHome::documentsFolder());
    // The documents directory must resolve into the temporary home, or the tests would write into
    // the real user's presets.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), documents);
    EXPECT_EQ (presetFolder(), documents.getChildFile ("Quellmark/Presets/VorlundV2"));
}

TEST_F (PresetManager, FirstConstructionCreatesFolderAndDefaultPresetThatLoadsTheDefaults)
{
    // Not even the parent exists, so construction has to create the nested folders itself.
    ASSERT_FALSE (presetFolder().getParentDirectory().exists());

    StavelAudioProcessor processor;

    ASSERT_TRUE (defaultPreset().existsAsFile());
    EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp"));
    EXPECT_EQ (currentName (processor), "Default");
    EXPECT_FALSE (isMarkedModified (processor));

    // Changing two parameters and the current-name property means loading the default must visibly
    // reset each of them.
    changeParameter (processor, "knob1", 12.0f);
    changeParameter (processor, "knob8", 3.0f);
    processor.getValueTreeState().state.setProperty (currentPresetId, "Other", nullptr);

    processor.getPresetManager().loadPreset (defaultPreset());

    EXPECT_FLOAT_EQ (parameterValue (processor, "knob1"), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, "knob8"), -10.0f);
    EXPECT_EQ (currentName (processor), "Default");
    EXPECT_FALSE (isMarkedModified (processor));
}

// The default file holds text that is no valid state; construction must leave it byte for byte as
// it was.
TEST_F (PresetManager, ExistingDefaultPresetIsNeverRewritten)
{
    presetFolder().createDirectory();
    const juce::String foreign ("not a state blob at all");
    ASSERT_TRUE (defaultPreset().replaceWithText (foreign));

    StavelAudioProcessor processor;

    EXPECT_EQ (defaultPreset().loadFileAsString(), foreign);
}

TEST_F (PresetManager, DeletedDefaultPresetIsWrittenAgainFromTheDefaultsNotFromARestoredState)
{
    juce::MemoryBlock hostState;
    {
        // A host state with knob1 at 12 is captured before the default file is deleted.
        StavelAudioProcessor first;
        changeParameter (first, "knob1", 12.0f);
        hostState = stateOf (first);
    }

    ASSERT_TRUE (defaultPreset().deleteFile());

    // Constructing this processor happens before the restore, so the recreated default must come
    // from the parameter defaults; the restore that follows must not overwrite it with knob1 at
    // 12.
    StavelAudioProcessor second;
    second.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    ASSERT_FLOAT_EQ (parameterValue (second, "knob1"), 12.0f);

    // Loading the default from a third processor shows what the file holds: knob1 back at 0, not
    // 12.
    StavelAudioProcessor third;
    changeParameter (third, "knob1", 5.0f);
    third.getPresetManager().loadPreset (defaultPreset());
    EXPECT_FLOAT_EQ (parameterValue (third, "knob1"), 0.0f);
}

//==============================================================================
TEST_F (PresetManager, SaveChooserProposesTheFirstFreeNewPresetName)
{
    struct Case { juce::StringArray existing; const char* proposed; };
    // Numbering starts at 2 and is written without a space, for example "New Preset(2).rcp" when
    // only "New Preset.rcp" is taken.
    const Case cases[] = {
        { {}, "New Preset.rcp" },
        { { "New Preset.rcp" }, "New Preset(2).rcp" },
        { { "New Preset.rcp", "New Preset(2).rcp" }, "New Preset(3).rcp" },
    };

    for (const auto& c : cases)
    {
        StavelAudioProcessor processor;
        ScriptedChooser chooser;
        chooser.installIn (processor.getPresetManager());

        // Files are made after construction, so Default.rcp is also present; only their names
        // matter.
        for (const auto& name : c.existing)
            presetFolder().getChildFile (name).replaceWithText ("x");

        // An empty File makes the manager ask for a target through the chooser instead of writing.
        processor.getPresetManager().savePreset (juce::File());

        ASSERT_EQ (chooser.requests.size(), 1u);
        const auto& request = chooser.requests.front();
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.initialFileOrDirectory, presetFolder().getChildFile (c.proposed));
        EXPECT_EQ (request.filePatterns, "*.rcp");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);

        // Cancelling closes the request, and emptying the folder lets the next case start with no
        // taken names.
        chooser.cancel();
        emptyPresetFolder();
    }
}

TEST_F (PresetManager, SaveRunsItsStepsOnlyOnceTheUserHasChosen)
{
    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());
    // The flag is set so the test can see it stay set until the user answers.
    processor.getValueTreeState().state.setProperty (presetModifiedId, true, nullptr);

    bool afterSaveRan = false;
    bool written = false;
    // False is returned at once because nothing is written until the chooser answers; the callback
    // then receives whether the file was written.
    EXPECT_FALSE (processor.getPresetManager().savePreset (nullptr, juce::File(), [&] (bool w) { afterSaveRan = true; written = w; }));

    EXPECT_TRUE (chooser.isOpen());
    EXPECT_FALSE (afterSaveRan);
    EXPECT_EQ (currentName (processor), "Default");
    EXPECT_TRUE (isMarkedModified (processor));

    const auto file = presetFolder().getChildFile ("My Bass.rcp");
    chooser.answer (file);

    EXPECT_TRUE (afterSaveRan);
    EXPECT_TRUE (written);
    EXPECT_EQ (currentName (processor), "My Bass");
    EXPECT_FALSE (isMarkedModified (processor));

    // The file records its own name and an unmodified flag, because both are set before the state is taken.
    StavelAudioProcessor reader;
    reader.getPresetManager().loadPreset (file);
    EXPECT_EQ (currentName (reader), "My Bass");
    EXPECT_FALSE (isMarkedModified (reader));
}

TEST_F (PresetManager, SavingUnderAnExistingNameLeavesExactlyTheNewBlob)
{
    StavelAudioProcessor processor;
    const auto file = presetFolder().getChildFile ("My Bass.rcp");
    // Old content of 20000 zero bytes, longer than any state, so a write that kept the old length
    // would leave a stale tail.
    juce::MemoryBlock longerOldContent (20000, true);
    ASSERT_TRUE (file.replaceWithData (longerOldContent.getData(), longerOldContent.getSize()));

    changeParameter (processor, "knob1", 7.0f);
    processor.getPresetManager().savePreset (file);

    // The file must equal the new state exactly, and the folder listing shows no temporary file
    // left beside it.
    EXPECT_EQ (contentOf (file), stateOf (processor));
    EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp", "My Bass.rcp"));
}

TEST_F (PresetManager, FailedWriteLeavesThePreviousPresetWhole)
{
    StavelAudioProcessor processor;
    const auto file = presetFolder().getChildFile ("Keep.rcp");
    processor.getPresetManager().savePreset (file);
    const auto goodContent = contentOf (file);
    // The good file is larger than the 64-byte limit below, so the limited write is sure to be cut
    // short.
    ASSERT_GT (goodContent.getSize(), 64u);

    changeParameter (processor, "knob1", 9.0f);
    // Name and modified flag are changed so a failed save can be seen not to touch them.
    processor.getValueTreeState().state.setProperty (currentPresetId, "Other", nullptr);
    processor.getValueTreeState().state.setProperty (presetModifiedId, true, nullptr);
    {
        // The limit lasts only for this scope, so the checks below can read files normally.
        FileSizeLimit fullDisk (64);
        EXPECT_FALSE (processor.getPresetManager().savePreset (file));
    }

    EXPECT_EQ (contentOf (file), goodContent);
    EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp", "Keep.rcp")) << "no partial file left behind";
    EXPECT_EQ (currentName (processor), "Other") << "nothing looks saved";
    EXPECT_TRUE (isMarkedModified (processor));
}

TEST_F (PresetManager, CancelledSaveWritesNothingAndEmptiesTheName)
{
    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());
    // Marked modified so the test shows that cancelling clears the flag as well as the name.
    processor.getValueTreeState().state.setProperty (presetModifiedId, true, nullptr);

    processor.getPresetManager().savePreset (juce::File());
    chooser.cancel();

    EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp"));
    EXPECT_EQ (currentName (processor), "");
    EXPECT_FALSE (isMarkedModified (processor));
}

TEST_F (PresetManager, ExcludedListenerDoesNotHearTheSavesPropertyWrites)
{
    StavelAudioProcessor processor;
    auto& state = processor.getValueTreeState().state;
    CountingListener excluded, other;
    state.addListener (&excluded);
    state.addListener (&other);
    // Setting the flag true first makes the save's clearing of it a real change; counts are reset
    // after this setup write.
    processor.getValueTreeState().state.setProperty (presetModifiedId, true, nullptr);
    excluded.calls = other.calls = 0;

    processor.getPresetManager().savePreset (&excluded, presetFolder().getChildFile ("A.rcp"));

    EXPECT_EQ (excluded.calls, 0);
    // The save writes two properties, the name and the modified flag, and only the listener not
    // passed to savePreset hears them.
    EXPECT_EQ (other.calls, 2);
    state.removeListener (&excluded);
    state.removeListener (&other);
}

//==============================================================================
TEST_F (PresetManager, RenamedPresetLoadsTheNameStoredInside)
{
    StavelAudioProcessor processor;
    const auto original = presetFolder().getChildFile ("Original.rcp");
    const auto renamed = presetFolder().getChildFile ("Renamed.rcp");
    processor.getPresetManager().savePreset (original);
    // Renaming the file on disk leaves the name stored inside it unchanged.
    ASSERT_TRUE (original.moveFileTo (renamed));

    // Loading the default in between moves the current name away from "Original", so the final
    // check proves the name came from the file.
    processor.getPresetManager().loadPreset (defaultPreset());
    processor.getPresetManager().loadPreset (renamed);

    EXPECT_EQ (currentName (processor), "Original");
}

TEST_F (PresetManager, PresetValuesThatAreNotNumbersLeaveTheirParametersAlone)
{
    StavelAudioProcessor processor;
    const auto file = presetFolder().getChildFile ("Hostile.rcp");
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* id;
        double value;
        float expected;
    };

    // Each starts from 5: a NaN keeps it, an infinity clamps to the range's end.
    const Case cases[] = {
        { "knob2", nan, 5.0f }, { "knob2", inf, 25.0f }, { "knob2", -inf, 0.0f },
        { "knob4", nan, 50.0f }, { "knob4", inf, 60.0f }, { "knob4", -inf, 20.0f },
        { "knob6", nan, 5.0f }, { "knob6", inf, 10.0f }, { "knob6", -inf, -10.0f },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the parameter and the value that was written.
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        // knob4 starts from 50 because 5 lies below its lower end of 20.
        changeParameter (processor, c.id, juce::String (c.id) == "knob4" ? 50.0f : 5.0f);
        // Writes a preset named "Hostile" in which only this parameter carries the hostile value.
        writePresetFile (processor, file, "Hostile", { { c.id, c.value } });

        processor.getPresetManager().loadPreset (file);

        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.expected);
        EXPECT_EQ (currentName (processor), "Hostile") << "the rest of the preset is taken";
    }
}

TEST_F (PresetManager, FilesThatHoldNoStateChangeNothing)
{
    StavelAudioProcessor processor;
    changeParameter (processor, "knob1", 4.0f);
    // Copies the handle, not the tree; the == below tests that the state tree itself was not
    // replaced.
    const auto stateBefore = processor.getValueTreeState().state;

    const auto empty = presetFolder().getChildFile ("Empty.rcp");
    const auto zeroFirst = presetFolder().getChildFile ("Zero.rcp");
    const auto folder = presetFolder().getChildFile ("Folder.rcp");
    ASSERT_TRUE (empty.create());
    // A four-byte file whose first byte is zero.
    const char zeroLed[] = { 0, 'V', 'o', 'r' };
    ASSERT_TRUE (zeroFirst.replaceWithData (zeroLed, sizeof (zeroLed)));
    ASSERT_TRUE (folder.createDirectory());

    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());

    // All three entries exist, so unlike a missing file none of them may open the chooser.
    for (const auto& f : { empty, zeroFirst, folder })
    {
        processor.getPresetManager().loadPreset (f);
        EXPECT_TRUE (processor.getValueTreeState().state == stateBefore) << f.getFileName();
        EXPECT_FLOAT_EQ (parameterValue (processor, "knob1"), 4.0f);
    }

    EXPECT_FALSE (chooser.isOpen()) << "existing entries never open the chooser";
}

// A preset is read whole into memory on the message thread: a file far larger than any state, or
// a pipe or a device under a preset's name, must be refused at once, unread.
TEST_F (PresetManager, OnlyRegularFilesWithinTheBoundAreRead)
{
    namespace fs = std::filesystem;
    // The manager's own limit, so the cases sit exactly at it and one byte over it.
    constexpr auto bound = ProcessorPresetManager::maximumPresetBytes;

    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());

    // Writes a valid preset with knob1 at 6, then resizes the file; growing it appends zero bytes
    // after the state.
    const auto padded = [&processor] (const juce::File& file, size_t size)
    {
        writePresetFile (processor, file, "Padded", { { "knob1", 6.0 } });
        fs::resize_file (file.getFullPathName().toStdString(), size);
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool loads;
    };

    const Case cases[] = {
        // The state reader ignores what follows the tree, so padding leaves the preset whole.
        { "StateOfExactlyTheBound", [&] (const juce::File& f) { padded (f, bound); },     true },
        { "StateOfOneByteMore",     [&] (const juce::File& f) { padded (f, bound + 1); }, false },
        { "SparseFileOf64GB", [] (const juce::File& f)
          {
              ASSERT_TRUE (f.create());
              // A 64 GiB size set by resizing, so the file is sparse and takes almost no disk
              // space.
              fs::resize_file (f.getFullPathName().toStdString(), std::uintmax_t { 64 } << 30);
          }, false },
        { "Fifo", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, false },
        { "LinkToADevice", [] (const juce::File& f) { fs::create_symlink ("/dev/zero", f.getFullPathName().toStdString()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = presetFolder().getChildFile (juce::String (c.name) + ".rcp");
        c.make (file);
        // Resetting knob1 to 4 each round makes a successful load, which sets 6, distinguishable
        // from a refused one.
        changeParameter (processor, "knob1", 4.0f);
        // A deep copy, compared by isEquivalentTo, because a load may change the existing tree in
        // place.
        const auto stateBefore = processor.getValueTreeState().state.createCopy();

        const auto start = std::chrono::steady_clock::now();
        {
            // The watchdog is scoped to just the load call, named after the case.
            const Watchdog watchdog (std::string ("Loading ") + c.name, std::chrono::seconds (10));
            processor.getPresetManager().loadPreset (file);
        }
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // Under half a second shows each refused file was turned away without being read through.
        EXPECT_LT (seconds, 0.5);
        EXPECT_FLOAT_EQ (parameterValue (processor, "knob1"), c.loads ? 6.0f : 4.0f);
        EXPECT_EQ (processor.getValueTreeState().state.isEquivalentTo (stateBefore), ! c.loads);
        EXPECT_FALSE (chooser.isOpen());
        // std::filesystem removes the link or fifo itself rather than anything it points to.
        fs::remove (file.getFullPathName().toStdString());
    }
}

TEST_F (PresetManager, MissingFileAsksInThePresetFolderAndCancellingChangesNothing)
{
    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());
    const auto stateBefore = processor.getValueTreeState().state;

    // A missing file opens the chooser in the preset folder instead of failing silently.
    processor.getPresetManager().loadPreset (presetFolder().getChildFile ("Gone.rcp"));

    ASSERT_EQ (chooser.requests.size(), 1u);
    const auto& request = chooser.requests.front();
    EXPECT_EQ (request.title, "Choose preset...");
    EXPECT_EQ (request.initialFileOrDirectory, presetFolder());
    EXPECT_EQ (request.filePatterns, "*.rcp");
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    chooser.cancel();
    // The tree is still the same object after the cancel.
    EXPECT_TRUE (processor.getValueTreeState().state == stateBefore);
}

TEST_F (PresetManager, MissingFileLoadsWhatTheUserChooses)
{
    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());
    const auto chosen = presetFolder().getChildFile ("Chosen.rcp");
    writePresetFile (processor, chosen, "Chosen", { { "knob1", 6.0 } });

    // An empty File also opens the chooser, and nothing loads until it is answered.
    processor.getPresetManager().loadPreset (juce::File());
    EXPECT_FLOAT_EQ (parameterValue (processor, "knob1"), 0.0f) << "nothing loads before the answer";

    chooser.answer (chosen);
    EXPECT_FLOAT_EQ (parameterValue (processor, "knob1"), 6.0f);
    EXPECT_EQ (currentName (processor), "Chosen");
}

TEST_F (PresetManager, LoadAtIndexOpensTheChooserForEveryIndexOutsideTheList)
{
    struct Case { int index; bool asks; };
    // -1 is the only tested index that opens no chooser; 0, -2 and 5 each do.
    const Case cases[] = { { -1, false }, { 0, true }, { -2, true }, { 5, true } };

    for (const auto& c : cases)
    {
        StavelAudioProcessor processor;
        ScriptedChooser chooser;
        chooser.installIn (processor.getPresetManager());

        processor.getPresetManager().loadPresetAtIndex (c.index, nullptr);

        EXPECT_EQ (chooser.isOpen(), c.asks) << "index " << c.index;
    }
}

TEST_F (PresetManager, DeleteFileIfExistsOnlyDeletesFiles)
{
    StavelAudioProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto file = presetFolder().getChildFile ("A.rcp");
    const auto folder = presetFolder().getChildFile ("Sub");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());

    // True only when a file was actually deleted; the second call finds nothing and returns false.
    EXPECT_TRUE (manager.deleteFileIfExists (file));
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (manager.deleteFileIfExists (file));
    // A directory is neither deleted nor reported as deleted.
    EXPECT_FALSE (manager.deleteFileIfExists (folder));
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (PresetManager, FolderThatCannotBeCreatedIsIgnored)
{
    // A plain file where the maker's folder should be: no folder can be made below it.
    const auto blocker = presetFolder().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    StavelAudioProcessor processor;
    ScriptedChooser chooser;
    chooser.installIn (processor.getPresetManager());

    EXPECT_FALSE (presetFolder().exists());
    // Construction goes on despite the failed folder, and the default name is still set.
    EXPECT_EQ (currentName (processor), "Default");

    processor.getPresetManager().savePreset (juce::File());
    // The user picks a target inside the folder that could not be created, so the write must fail.
    chooser.answer (presetFolder().getChildFile ("Lost.rcp"));

    EXPECT_FALSE (presetFolder().getChildFile ("Lost.rcp").exists());
    EXPECT_EQ (currentName (processor), "Default") << "a save that wrote nothing leaves the name";

    PresetBox box (processor.getPresetManager());
    // A box built on a manager without a folder lists nothing.
    EXPECT_EQ (box.getNumItems(), 0);

    // Removes the blocking file the test created.
    blocker.deleteFile();
}
