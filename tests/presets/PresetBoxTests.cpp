/*
 * Exercises PresetBox, the drop-down that lists the preset folder's files and sub-folders and
 * drives the preset manager's load, save and delete, against a real processor and a scratch preset
 * folder. PresetBoxTest builds a fresh processor for each test, empties the folder and installs a
 * ScriptedChooser, so file dialogs are answered by the test itself. openBox builds a new box from
 * the folder as it is at that moment. Loads started from the box arrive through the message loop,
 * so tests deliver pending messages before checking state. describe flattens the root menu into
 * text such as "A[x#1] a#2" so a whole listing is compared as one string.
 */
#include "tests/presets/PresetTestSupport.h"

#include "presets/PresetBox.h"

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace PresetTest;

namespace
{
    // "Name#id" for an item, "Name[...]" for a sub-menu, in menu order.
    juce::String describe (const juce::PopupMenu& menu)
    {
        // Recurses into each sub-menu, so "A/x.rcp" beside "a.rcp" reads "A[x#1] a#2"; section
        // headers come out in parentheses, which is how the cut-short note ends a listing.
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
                parts.add (item.text + "[" + describe (*item.subMenu) + "]");
            else if (item.isSectionHeader)
                parts.add ("(" + item.text + ")");
            else
                parts.add (item.text + "#" + juce::String (item.itemID));
        }

        return parts.joinIntoString (" ");
    }

    // std::filesystem is used for what JUCE's File cannot make: links, pipes and sockets.
    std::filesystem::path pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

    // A socket bound to a path shows up in its folder like a file. JUCE's deleting of folders passes
    // such a file by, so it goes with the socket.
    class SocketFile
    {
    public:
        // copyToUTF8 cuts the path to fit sun_path's fixed size; bound records whether bind
        // succeeded, and the test asserts it before relying on the file being there.
        explicit SocketFile (const juce::File& f) : path (pathOf (f)), fd (socket (AF_UNIX, SOCK_STREAM, 0))
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            f.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
            bound = bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        }

        // Closing a socket leaves its bound name on disk, so the path is removed explicitly.
        ~SocketFile()
        {
            close (fd);
            std::filesystem::remove (path);
        }

        const std::filesystem::path path;
        const int fd;
        bool bound = false;
    };

    // The note the box appends as a section header when a scan stops at a bound; the bounds test
    // checks each listing ends with it or not.
    const juce::String cutShort = juce::String ("(") + PresetBox::listCutShortText + ")";
}

class PresetBoxTest : public PresetFolderTest
{
protected:
    // The folder is emptied after the processor is built, so each test starts from an empty folder
    // whatever construction left there, and the chooser is in place before any box can ask for it.
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        processor = std::make_unique<StavelAudioProcessor>();
        emptyPresetFolder();
        chooser.installIn (manager());
    }

    // The box goes before the processor whose manager it refers to, and queued messages are
    // delivered before the base fixture's cleanup runs.
    void TearDown() override
    {
        box.reset();
        processor.reset();
        deliverPendingMessages();
        PresetFolderTest::TearDown();
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    juce::ValueTree& state() { return processor->getValueTreeState().state; }

    // Replaces any earlier box; the new one reads the folder as it is now.
    PresetBox& openBox()
    {
        box = std::make_unique<PresetBox> (manager());
        return *box;
    }

    static juce::File preset (const juce::String& relativePath) { return presetFolder().getChildFile (relativePath); }

    // A preset that records its own name and a Drive value of its own, so a load shows which file it was.
    void addPreset (const juce::String& relativePath, double drive = 0.0)
    {
        const auto file = preset (relativePath);
        writePresetFile (*processor, file, file.getFileNameWithoutExtension(), { { "knob1", drive } });
    }

    // Entries ending in "/" are folders, the others small files.
    static void makeEntries (const juce::StringArray& entries)
    {
        // A failed ASSERT returns from this helper only; each small file holds "x" and gets its
        // parent folder created first.
        for (const auto& entry : entries)
        {
            if (entry.endsWith ("/"))
                ASSERT_TRUE (preset (entry.dropLastCharacters (1)).createDirectory());
            else
                ASSERT_TRUE (preset (entry).getParentDirectory().createDirectory() && preset (entry).replaceWithText ("x"));
        }
    }

    // What the user does in the drop-down list: the ComboBox then notifies asynchronously.
    void choose (int itemIndex)
    {
        box->setSelectedItemIndex (itemIndex);
        // The load runs from the ComboBox's asynchronous notification, so it has happened only
        // after this delivery.
        deliverPendingMessages();
    }

    // The box's items must mirror the manager's file list one to one: IDs run 1, 2, 3 and each
    // text is that file's name without extension.
    void expectItemsMatchPresetFiles()
    {
        const auto& files = manager().getPresetFiles();
        ASSERT_EQ (files.size(), box->getNumItems());

        for (int i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ (box->getItemId (i), i + 1);
            EXPECT_EQ (box->getItemText (i), files[i].getFileNameWithoutExtension());
        }
    }

    ScriptedChooser chooser;
    std::unique_ptr<StavelAudioProcessor> processor;
    std::unique_ptr<PresetBox> box;
};

//==============================================================================
TEST_F (PresetBoxTest, ListsSubMenusInFolderOrderThenTheLevelsPresetsSorted)
{
    // notes.txt is left out and c.RCP is listed, so the extension is matched without regard to
    // case; the level's own presets follow its sub-menus, sorted without regard to case.
    makeEntries ({ "a.rcp", "B.rcp", "c.RCP", "notes.txt", "Z/", "Z/z.rcp", "A/", "A/x.rcp" });

    juce::StringArray folderOrder;

    for (const auto& entry : std::filesystem::directory_iterator (pathOf (presetFolder())))
        if (entry.is_directory())
            folderOrder.add (entry.path().filename().string());

    // Sub-menus follow the order the file system returns them in, so the test reads that order
    // first and picks the matching expectation; item numbers follow menu order either way.
    const auto expected = folderOrder == juce::StringArray ("Z", "A") ? "Z[z#1] A[x#2] a#3 B#4 c#5"
                                                                      : "A[x#1] Z[z#2] a#3 B#4 c#5";
    openBox();

    EXPECT_EQ (describe (*box->getRootMenu()), expected);
    expectItemsMatchPresetFiles();
}

TEST_F (PresetBoxTest, ListingCases)
{
    struct Case { juce::StringArray entries; const char* listing; };
    // One rule per case: the sort sees whole file names, so "Bass 2.rcp" precedes "Bass.rcp" as a
    // space sorts before a dot; a folder's name drops its last dot and what follows; a folder
    // named like a preset is an item; an empty folder still gets a sub-menu; hidden files are
    // listed; menus nest as deep as the folders.
    const Case cases[] = {
        { { "Bass.rcp", "Bass 2.rcp" }, "Bass 2#1 Bass#2" },
        { { "b.rcp", "C.rcp", "A.rcp" }, "A#1 b#2 C#3" },
        { { "Vol.2/", "Vol.2/p.rcp" }, "Vol[p#1]" },
        { { "X.rcp/", "X.rcp/inner.rcp" }, "X#1" },
        { { "Empty/" }, "Empty[]" },
        { { "shown.rcp", ".hidden.rcp" }, ".hidden#1 shown#2" },
        { { "deep/er/est/p.rcp", "top.rcp" }, "deep[er[est[p#1]]] top#2" },
    };

    for (const auto& c : cases)
    {
        makeEntries (c.entries);
        openBox();

        EXPECT_EQ (describe (*box->getRootMenu()), c.listing) << c.entries.joinIntoString (", ");
        expectItemsMatchPresetFiles();

        // The box goes before the folder is emptied so the next case starts from nothing.
        box.reset();
        emptyPresetFolder();
    }
}

TEST_F (PresetBoxTest, EveryScanNumbersTheItemsFromOne)
{
    makeEntries ({ "S/", "S/one.rcp", "two.rcp", "three.rcp" });
    openBox();
    const auto first = describe (*box->getRootMenu());

    // Two refreshes in a row must give the same listing, so numbering restarts at 1 on every scan
    // instead of carrying on.
    box->refreshPresetList();
    box->refreshPresetList();

    EXPECT_EQ (describe (*box->getRootMenu()), first);
    expectItemsMatchPresetFiles();
}

TEST_F (PresetBoxTest, CurrentNameSelectsTheFirstMatchingItemInItemOrder)
{
    addPreset ("Default.rcp", 1.0);
    addPreset ("Sub/Default.rcp", 2.0);
    state().setProperty (currentPresetId, "Default", nullptr);

    openBox();

    // Both files are named Default; sub-menus come first in item order, so the one in Sub is item
    // 0 and is the one selected.
    EXPECT_EQ (box->getSelectedItemIndex(), 0);
    EXPECT_EQ (manager().getPresetFiles()[0], preset ("Sub/Default.rcp"));
}

TEST_F (PresetBoxTest, FolderLinksAreFollowedExceptBackIntoAFolderBeingScanned)
{
    const auto shared = presetFolder().getParentDirectory().getChildFile ("Shared");
    ASSERT_TRUE (shared.createDirectory() && shared.getChildFile ("shared.rcp").replaceWithText ("x"));
    makeEntries ({ "S/", "S/s.rcp" });
    // loop points at the preset folder and S/back at S, each a folder still being scanned when the
    // link is reached, so both are skipped; SharedLink points outside and is followed, leaving two
    // items.
    std::filesystem::create_directory_symlink (pathOf (presetFolder()), pathOf (preset ("loop")));
    std::filesystem::create_directory_symlink (pathOf (preset ("S")), pathOf (preset ("S/back")));
    std::filesystem::create_directory_symlink (pathOf (shared), pathOf (preset ("SharedLink")));

    openBox();
    const auto listing = describe (*box->getRootMenu());

    EXPECT_TRUE (listing.contains ("S[s#")) << listing;
    EXPECT_TRUE (listing.contains ("SharedLink[shared#")) << listing;
    EXPECT_FALSE (listing.contains ("loop")) << listing;
    EXPECT_FALSE (listing.contains ("back")) << listing;
    EXPECT_EQ (box->getNumItems(), 2);
}

// Choosing a pipe would wait for a writer, a device would be read without end: neither is listed.
TEST_F (PresetBoxTest, ListsOnlyFilesAndFoldersNamedLikePresets)
{
    makeEntries ({ "real.rcp", "X.rcp/" });
    // A FIFO, a socket, a link to a device and a dangling link all carry the preset extension;
    // only the regular file and the preset-named folder may be listed.
    ASSERT_EQ (mkfifo (pathOf (preset ("pipe.rcp")).c_str(), 0600), 0);
    const SocketFile socketFile (preset ("socket.rcp"));
    ASSERT_TRUE (socketFile.bound);
    std::filesystem::create_symlink ("/dev/zero", pathOf (preset ("device.rcp")));
    std::filesystem::create_symlink (pathOf (preset ("nowhere")), pathOf (preset ("dangling.rcp")));

    openBox();

    EXPECT_EQ (describe (*box->getRootMenu()), "real#1 X#2");
    expectItemsMatchPresetFiles();
}

TEST_F (PresetBoxTest, FolderReachedByManyLinksIsListedOnce)
{
    // The preset folder and levels one and two each hold three links to the next level, and level
    // three holds one preset: 27 routes to it, one listed.
    const auto beside = presetFolder().getParentDirectory().getChildFile ("Linked");
    // The linked folders sit beside the preset folder, so they are reachable only through the
    // links made in each pass.
    auto level = presetFolder();

    for (int depth = 1; depth <= 3; ++depth)
    {
        const auto next = beside.getChildFile ("level" + juce::String (depth));
        ASSERT_TRUE (next.createDirectory());

        for (auto* name : { "a", "b", "c" })
            std::filesystem::create_directory_symlink (pathOf (next), pathOf (level.getChildFile (name)));

        level = next;
    }

    ASSERT_TRUE (level.getChildFile ("leaf.rcp").replaceWithText ("x"));
    openBox();

    const auto listing = describe (*box->getRootMenu());
    // The wildcard accepts whichever of a, b or c the scan takes first at each level, but only one
    // route and one item.
    EXPECT_TRUE (listing.matchesWildcard ("?[?[?[leaf#1]]]", false)) << listing;
    expectItemsMatchPresetFiles();
}

TEST_F (PresetBoxTest, ScanStopsAtItsBoundsAndSaysSoAtTheEnd)
{
    // Read from PresetBox so the cases follow the bounds whatever their values.
    constexpr int depthBound = PresetBox::maximumFolderDepth;
    constexpr int entryBound = PresetBox::maximumScannedEntries;

    // Folders 1/, 1/2/, ... down to the given depth, each with one preset named after its depth.
    const auto chain = [] (int depth)
    {
        juce::StringArray entries;
        juce::String path;

        for (int i = 1; i <= depth; ++i)
        {
            path += juce::String (i) + "/";
            entries.add (path + "p" + juce::String (i) + ".rcp");
        }

        return entries;
    };

    // Empty files: makeEntries writes into each, which adds up over ten thousand.
    const auto files = [] (const juce::String& folder, int count, const char* extension)
    {
        const auto target = preset (folder);
        target.createDirectory();

        for (int i = 0; i < count; ++i)
            target.getChildFile ("f" + juce::String (i) + extension).create();
    };

    struct Case
    {
        const char* name;
        std::function<void()> make;
        int items;
        bool cutShort;
        const char* listed;   // an item that must be listed, or nullptr
    };

    // A chain one folder deeper than the bound lists one item per level it reached and ends with
    // the note; one entry over the entry bound likewise lists exactly the bound and adds the note.
    const Case cases[] = {
        { "ChainAsDeepAsTheBound", [&] { makeEntries (chain (depthBound)); },     depthBound, false, "p8" },
        { "ChainOneDeeper",        [&] { makeEntries (chain (depthBound + 1)); }, depthBound, true,  "p8" },
        { "AsManyEntriesAsTheBound", [&] { files ("", entryBound, ".rcp"); },     entryBound, false, nullptr },
        { "OneEntryMore",            [&] { files ("", entryBound + 1, ".rcp"); }, entryBound, true,  nullptr },
        // The level is read before its sub-folders: one that holds more than the scan reads does not
        // hide the presets beside it, whichever the folder lists first.
        { "FullSubFolderBesideAPreset", [&] { files ("Full", entryBound, ".txt"); makeEntries ({ "top.rcp" }); }, 1, true, "top" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.make();
        // No preset name is current, so the box opens with nothing chosen by name.
        state().setProperty (currentPresetId, "", nullptr);

        const auto start = std::chrono::steady_clock::now();
        openBox();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // The bounds must keep opening quick as well: each case must open within two seconds.
        EXPECT_LT (seconds, 2.0);
        EXPECT_EQ (box->getNumItems(), c.items);
        expectItemsMatchPresetFiles();

        const auto listing = describe (*box->getRootMenu());
        EXPECT_EQ (listing.endsWith (cutShort), c.cutShort);

        if (c.listed != nullptr)
        {
            EXPECT_TRUE (listing.contains (juce::String (c.listed) + "#")) << c.listed;
        }

        // The note is no item: stepping back from the first preset reaches the last preset.
        if (c.cutShort)
        {
            // dontSendNotification keeps this from loading; from index 0 the previous step wraps
            // to c.items - 1, which would land on the note if it counted as an item.
            box->setSelectedItemIndex (0, juce::dontSendNotification);
            box->selectPreviousPreset();
            EXPECT_EQ (box->getSelectedItemIndex(), c.items - 1);
        }

        // The box goes and its messages are delivered before the folder is emptied for the next
        // case.
        box.reset();
        deliverPendingMessages();
        emptyPresetFolder();
    }
}

TEST_F (PresetBoxTest, EmptyFolderLeavesTheBoxEmpty)
{
    state().setProperty (currentPresetId, "", nullptr);
    openBox();

    EXPECT_EQ (box->getNumItems(), 0);
    EXPECT_EQ (box->getText(), "");
    // With nothing listed, the box shows these two texts instead of a name.
    EXPECT_EQ (box->getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (box->getTextWhenNoChoicesAvailable(), "No Presets In Directory");
}

//==============================================================================
TEST_F (PresetBoxTest, ConstructingTheBoxLoadsNothing)
{
    addPreset ("Default.rcp", 3.0);
    // Copies of a ValueTree share its node, so the comparison below says whether the state tree
    // was replaced, which a load does.
    const auto stateBefore = state();

    openBox();
    deliverPendingMessages();

    EXPECT_EQ (box->getText(), "Default");
    EXPECT_TRUE (state() == stateBefore);
    // knob1 keeps 0 rather than the file's 3, so the shown name came without a load.
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 0.0f);
}

TEST_F (PresetBoxTest, OpeningTheEditorLoadsNothing)
{
    addPreset ("Default.rcp", 3.0);
    addPreset ("Other.rcp", 4.0);
    const auto stateBefore = state();

    // Building the editor builds its box too; that must not load either preset.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    deliverPendingMessages();

    EXPECT_TRUE (state() == stateBefore);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 0.0f);
}

TEST_F (PresetBoxTest, NextAndPreviousWrapAroundAndLoadWhatTheySelect)
{
    addPreset ("P0.rcp", 1.0);
    addPreset ("P1.rcp", 2.0);
    addPreset ("P2.rcp", 3.0);

    struct Case { int from; bool next; int selected; };
    // From -1, meaning nothing selected, next goes to item 0 and previous to the last; from 0
    // previous wraps to 2 and from 2 next wraps to 0. Pn stores knob1 = n + 1, so the value shows
    // which file loaded.
    const Case cases[] = {
        { -1, true, 0 }, { 0, true, 1 }, { 2, true, 0 },
        { -1, false, 2 }, { 0, false, 2 }, { 2, false, 1 },
    };

    openBox();

    for (const auto& c : cases)
    {
        box->setSelectedItemIndex (c.from, juce::dontSendNotification);

        if (c.next)
            box->selectNextPreset();
        else
            box->selectPreviousPreset();

        deliverPendingMessages();

        const auto expectedName = "P" + juce::String (c.selected);
        EXPECT_EQ (box->getSelectedItemIndex(), c.selected) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ (currentName (*processor), expectedName);
        EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), static_cast<float> (c.selected + 1));
    }
}

TEST_F (PresetBoxTest, NextAndPreviousWithoutItemsSelectNothing)
{
    openBox();

    box->selectNextPreset();
    box->selectPreviousPreset();
    deliverPendingMessages();

    // With no items, neither step selects anything.
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
}

TEST_F (PresetBoxTest, NextAndPreviousInAListOfOneLoadNothing)
{
    addPreset ("Only.rcp", 2.0);
    state().setProperty (currentPresetId, "Only", nullptr);
    openBox();
    ASSERT_EQ (box->getSelectedItemIndex(), 0);
    const auto stateBefore = state();

    // In a list of one, both steps land on the item already shown, and the state tree must not be
    // replaced.
    box->selectNextPreset();
    box->selectPreviousPreset();
    deliverPendingMessages();

    EXPECT_TRUE (state() == stateBefore);
}

//==============================================================================
TEST_F (PresetBoxTest, ModifiedMarkFollowsChangesAndClearsOnLoadAndSave)
{
    addPreset ("A.rcp", 1.0);
    addPreset ("B.rcp", 2.0);
    openBox();

    choose (0);
    EXPECT_EQ (box->getText(), "A");

    // A change after a load appends the mark and clears the selection, so the box text no longer
    // equals an item's text.
    changeParameter (*processor, "knob3", 4.0f);
    EXPECT_EQ (box->getText(), "A*");
    EXPECT_TRUE (isMarkedModified (*processor));
    EXPECT_EQ (box->getSelectedItemIndex(), -1);

    // A second change keeps one mark, not two.
    changeParameter (*processor, "knob3", 5.0f);
    EXPECT_EQ (box->getText(), "A*");

    // Loading another preset clears the mark.
    choose (1);
    EXPECT_EQ (box->getText(), "B");
    EXPECT_FALSE (isMarkedModified (*processor));

    changeParameter (*processor, "knob3", 6.0f);
    EXPECT_EQ (box->getText(), "B*");

    // Saving through the chooser also clears it and shows the new file's name.
    box->saveCurrentPreset();
    chooser.answer (preset ("C.rcp"));
    EXPECT_EQ (box->getText(), "C");
    EXPECT_FALSE (isMarkedModified (*processor));
}

TEST_F (PresetBoxTest, AfterADeletionAChangeShowsTheMarkAlone)
{
    addPreset ("A.rcp");
    openBox();
    choose (0);
    // The deletion cleared the name, so the mark shows by itself.
    box->deleteSelectedPreset();

    changeParameter (*processor, "knob3", 4.0f);

    EXPECT_EQ (box->getText(), "*");
}

TEST_F (PresetBoxTest, ClearingTheFlagElsewhereSelectsAndReloadsTheCurrentPreset)
{
    addPreset ("A.rcp", 1.0);
    openBox();
    choose (0);
    changeParameter (*processor, "knob1", 9.0f);
    ASSERT_EQ (box->getText(), "A*");

    // Clearing the flag from outside re-selects the current preset at once; its reload arrives by
    // message and brings knob1 back from 9 to the file's 1.
    state().setProperty (presetModifiedId, false, nullptr);
    EXPECT_EQ (box->getSelectedItemIndex(), 0);

    deliverPendingMessages();
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 1.0f);
}

// A Drive value between its steps: the parameter snaps it while the preset loads and writes the
// snapped value back into the state, a property change made by the load itself.
TEST_F (PresetBoxTest, LoadingFromTheBoxDoesNotMarkThePreset)
{
    addPreset ("OffGrid.rcp", 3.04);
    openBox();

    // Loaded through the manager directly, the snapped write marks the preset; the same file
    // chosen in the box must not.
    manager().loadPreset (preset ("OffGrid.rcp"));
    ASSERT_TRUE (isMarkedModified (*processor)) << "a load outside the box hears its own writes";

    changeParameter (*processor, "knob1", 0.0f);
    choose (0);

    EXPECT_FALSE (isMarkedModified (*processor));
    EXPECT_EQ (box->getText(), "OffGrid");
}

TEST_F (PresetBoxTest, LoadingThroughTheChooserFromTheBoxDoesNotMarkThePresetEither)
{
    addPreset ("Vanishing.rcp");
    addPreset ("Elsewhere/OffGrid.rcp", 3.04);
    state().setProperty (currentPresetId, "", nullptr);
    openBox();
    // Elsewhere's sub-menu comes first, so its OffGrid is item 0 and Vanishing item 1.
    const int vanishing = 1;
    ASSERT_EQ (box->getItemText (vanishing), "Vanishing");
    ASSERT_TRUE (preset ("Vanishing.rcp").deleteFile());

    // The file is gone by now, so choosing it opens the chooser; the file picked there loads,
    // unmarked, while the box keeps showing Vanishing.
    choose (vanishing);
    ASSERT_TRUE (chooser.isOpen());
    chooser.answer (preset ("Elsewhere/OffGrid.rcp"));

    EXPECT_EQ (currentName (*processor), "OffGrid");
    EXPECT_FALSE (isMarkedModified (*processor));
    EXPECT_EQ (box->getText(), "Vanishing");
}

TEST_F (PresetBoxTest, BoxFollowsAStateTheHostRestoresWithoutRedrawingAtOnce)
{
    addPreset ("A.rcp");
    state().setProperty (currentPresetId, "A", nullptr);
    openBox();

    // A host restores a session: the box shows what it showed until its list is next refreshed,
    // and then the restored session's preset, not the one before it.
    auto restored = state().createCopy();
    restored.setProperty (currentPresetId, "Restored", nullptr);
    juce::MemoryOutputStream blob;
    restored.writeToStream (blob);
    processor->setStateInformation (blob.getData(), static_cast<int> (blob.getDataSize()));
    EXPECT_EQ (box->getText(), "A");

    // The refresh reads the name from the restored state.
    box->refreshPresetList();
    EXPECT_EQ (box->getText(), "Restored");

    // An empty preset file changes nothing, and the box stays bound to the live state.
    const auto empty = preset ("Empty.rcp");
    ASSERT_TRUE (empty.create());
    // An empty file loads without changing the name, and the refresh still reads the live restored
    // state.
    manager().loadPreset (empty, box.get());
    box->refreshPresetList();
    EXPECT_EQ (box->getText(), "Restored");
}

//==============================================================================
TEST_F (PresetBoxTest, DeleteRemovesTheFileWithoutAskingAndLeavesNothingSelected)
{
    addPreset ("A.rcp", 1.0);
    addPreset ("B.rcp", 2.0);
    openBox();
    choose (1);
    changeParameter (*processor, "knob3", 4.0f);
    // The change cleared the selection; item 1 is selected again without loading, since deletion
    // works on the selected item.
    box->setSelectedItemIndex (1, juce::dontSendNotification);
    const auto stateBefore = state();

    box->deleteSelectedPreset();
    deliverPendingMessages();

    EXPECT_FALSE (preset ("B.rcp").exists());
    EXPECT_FALSE (chooser.isOpen());
    EXPECT_EQ (describe (*box->getRootMenu()), "A#1");
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (currentName (*processor), "");
    EXPECT_FALSE (isMarkedModified (*processor));
    // The tree was not replaced and knob3 keeps 4: deletion loads nothing.
    EXPECT_TRUE (state() == stateBefore) << "nothing loaded";
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob3"), 4.0f);
}

TEST_F (PresetBoxTest, DeleteAfterTheHostRestoredASessionClearsTheNameInTheRestoredState)
{
    addPreset ("A.rcp", 1.0);
    addPreset ("B.rcp", 2.0);
    openBox();
    choose (1);

    // The host restores a session that was saved with preset "B" current.
    juce::MemoryBlock session;
    // The round trip through get and setStateInformation replaces the state tree; the name must be
    // cleared in the restored one.
    processor->getStateInformation (session);
    processor->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    ASSERT_EQ (currentName (*processor), "B");

    box->setSelectedItemIndex (1, juce::dontSendNotification);
    box->deleteSelectedPreset();
    deliverPendingMessages();

    EXPECT_FALSE (preset ("B.rcp").exists());
    EXPECT_EQ (currentName (*processor), "");
    EXPECT_FALSE (isMarkedModified (*processor));
}

TEST_F (PresetBoxTest, DeleteWithoutASelectedExistingFileDoesNothing)
{
    // Three starts in which deletion must do nothing: no selection, a mark showing and so no
    // selection, or the selected file already deleted from disk.
    enum class Start { nothingSelected, markShowing, fileAlreadyGone };

    for (const auto start : { Start::nothingSelected, Start::markShowing, Start::fileAlreadyGone })
    {
        addPreset ("A.rcp", 1.0);
        addPreset ("B.rcp", 2.0);
        openBox();
        choose (0);

        if (start == Start::nothingSelected)
            box->setSelectedItemIndex (-1, juce::dontSendNotification);
        else if (start == Start::markShowing)
            changeParameter (*processor, "knob3", 4.0f);
        else
            preset ("A.rcp").deleteFile();

        const auto textBefore = box->getText();
        box->deleteSelectedPreset();

        EXPECT_TRUE (preset ("B.rcp").existsAsFile());
        EXPECT_EQ (preset ("A.rcp").existsAsFile(), start != Start::fileAlreadyGone);
        EXPECT_EQ (box->getText(), textBefore);
        // The current name stays A in every case.
        EXPECT_EQ (currentName (*processor), "A");

        box.reset();
        emptyPresetFolder();
    }
}

//==============================================================================
TEST_F (PresetBoxTest, SavingSelectsAndThenLoadsTheFileJustWritten)
{
    addPreset ("A.rcp", 1.0);
    makeEntries ({ "Sub/" });
    openBox();
    choose (0);
    changeParameter (*processor, "knob1", 8.0f);

    box->saveCurrentPreset();
    ASSERT_TRUE (chooser.isOpen());
    EXPECT_EQ (box->getText(), "A*") << "nothing happens before the answer";

    // The answer selects the new item under Sub at once; loading it waits for the message.
    chooser.answer (preset ("Sub/My Bass.rcp"));
    const auto stateAfterSave = state();
    EXPECT_EQ (box->getItemText (box->getSelectedItemIndex()), "My Bass");
    EXPECT_EQ (manager().getPresetFiles()[box->getSelectedItemIndex()], preset ("Sub/My Bass.rcp"));

    deliverPendingMessages();

    // The load replaces the tree, which is how the test tells it happened.
    EXPECT_FALSE (state() == stateAfterSave) << "the file just written was loaded";
    EXPECT_EQ (currentName (*processor), "My Bass");
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 8.0f);
    EXPECT_EQ (box->getText(), "My Bass");
}

TEST_F (PresetBoxTest, SaveTakesInTheLatestMoveAndShowsNoMark)
{
    addPreset ("A.rcp", 1.0);
    openBox();
    choose (0);

    // Moved as a knob moves it: the tree's timer has not caught up when the save runs.
    auto* drive = processor->getValueTreeState().getParameter ("knob1");
    // setValueNotifyingHost moves the parameter without waiting for the tree's timer, so the save
    // must read the parameter's latest value.
    drive->setValueNotifyingHost (drive->convertTo0to1 (8.0f));

    box->saveCurrentPreset();
    chooser.answer (preset ("B.rcp"));
    deliverPendingMessages();

    // A second processor reads the file back: it holds 8 and carries no mark.
    StavelAudioProcessor reader;
    reader.getPresetManager().loadPreset (preset ("B.rcp"));
    EXPECT_FLOAT_EQ (parameterValue (reader, "knob1"), 8.0f);
    EXPECT_FALSE (isMarkedModified (reader));

    EXPECT_EQ (box->getText(), "B");
    EXPECT_FALSE (isMarkedModified (*processor));
}

TEST_F (PresetBoxTest, FailedSaveShowsWhatWasShownBefore)
{
    addPreset ("A.rcp", 1.0);
    openBox();
    choose (0);
    changeParameter (*processor, "knob1", 8.0f);
    ASSERT_EQ (box->getText(), "A*");

    // 252 letters plus ".rcp" make a 256-byte file name, over the 255-byte name limit of common
    // Linux file systems, so the write fails.
    const auto tooLong = preset (juce::String::repeatedString ("n", 252) + ".rcp");
    box->saveCurrentPreset();
    chooser.answer (tooLong);
    deliverPendingMessages();

    EXPECT_FALSE (tooLong.exists());
    EXPECT_EQ (box->getText(), "A*");
    EXPECT_EQ (currentName (*processor), "A");
    EXPECT_TRUE (isMarkedModified (*processor));
    // A failed save leaves name, mark and values as they were.
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 8.0f) << "nothing was loaded";
}

TEST_F (PresetBoxTest, CancelledSaveShowsNoPresetSelected)
{
    addPreset ("A.rcp", 1.0);
    openBox();
    choose (0);
    changeParameter (*processor, "knob1", 8.0f);

    box->saveCurrentPreset();
    chooser.cancel();
    deliverPendingMessages();

    // Cancelling clears the selection and the name, and drops the mark, while knob1 keeps 8.
    EXPECT_EQ (box->getSelectedItemIndex(), -1);
    EXPECT_EQ (box->getText(), "");
    EXPECT_EQ (currentName (*processor), "");
    EXPECT_FALSE (isMarkedModified (*processor));
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 8.0f);
}

TEST_F (PresetBoxTest, ClosingTheEditorWhileAChooserIsOpenStillFinishesTheOperation)
{
    addPreset ("A.rcp", 1.0);
    openBox();
    choose (0);

    box->saveCurrentPreset();
    // The box is destroyed while the chooser is open; the answer must still write the file and set
    // the name.
    box.reset();
    chooser.answer (preset ("Saved.rcp"));

    EXPECT_TRUE (preset ("Saved.rcp").existsAsFile());
    EXPECT_EQ (currentName (*processor), "Saved");

    openBox();
    // A.rcp is deleted so choosing item 0 opens the chooser; the box is destroyed again before the
    // answer, and the chosen file still loads.
    ASSERT_TRUE (preset ("A.rcp").deleteFile());
    choose (0);
    ASSERT_TRUE (chooser.isOpen());
    box.reset();
    addPreset ("Other/Loaded.rcp", 5.0);
    chooser.answer (preset ("Other/Loaded.rcp"));

    EXPECT_EQ (currentName (*processor), "Loaded");
    EXPECT_FLOAT_EQ (parameterValue (*processor, "knob1"), 5.0f);
}

TEST_F (PresetBoxTest, LoadAtIndexLoadsTheListedFile)
{
    addPreset ("A.rcp", 1.0);
    addPreset ("B.rcp", 2.0);
    openBox();

    // Index 1 is B in the sorted list; loading by index must not open the chooser.
    manager().loadPresetAtIndex (1, nullptr);

    EXPECT_EQ (currentName (*processor), "B");
    EXPECT_FALSE (chooser.isOpen());
}
