/*
 * Tests how the preset manager saves a preset to disk, driving each save through a real processor
 * and checking the file's bytes, the current-name and modified properties, and what is left in the
 * preset folder. The fsync override below and SyncRecorder share a mutex-guarded list: while a
 * recorder is alive, each fsync appends the file's path and size as they were at that moment.
 * SealedFolder makes the preset folder refuse new entries for the length of one test. It is
 * destroyed at the end of the test body, so the folder is writable again before the fixture's
 * TearDown deletes it.
 */
#include "tests/presets/PresetTestSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace PresetTest;

// Every fsync of this test binary passes through here, so a test can see which file reached the
// disk and how large it was at that moment.
namespace
{
    // One fsync as observed: the path the descriptor resolved to, and the file's size at that
    // moment.
    struct SyncedFile
    {
        juce::File file;
        juce::int64 size;
    };

    std::mutex syncMutex;
    bool recordingSyncs = false;
    // Filled only while recordingSyncs is true, and read only under syncMutex.
    std::vector<SyncedFile> syncedFiles;

    // Scoped switch for recording: construction empties the list and starts recording, and
    // destruction stops it. At most one recorder should be alive at a time, because a second one
    // would clear the first one's list.
    struct SyncRecorder
    {
        SyncRecorder()
        {
            const std::lock_guard lock (syncMutex);
            syncedFiles.clear();
            recordingSyncs = true;
        }

        ~SyncRecorder()
        {
            const std::lock_guard lock (syncMutex);
            recordingSyncs = false;
        }

        // Returns a copy, so the caller can go through it while later fsyncs keep appending.
        std::vector<SyncedFile> files() const
        {
            const std::lock_guard lock (syncMutex);
            return syncedFiles;
        }
    };
}

// Defined in the executable with C linkage, so calls to fsync from this binary, the preset
// manager's among them, bind to this function and not to the C library's.
extern "C" int fsync (int fd)
{
    {
        const std::lock_guard lock (syncMutex);

        if (recordingSyncs)
        {
            // readlink writes no terminating NUL, so one byte is kept free and the returned length
            // is passed to fromUTF8 explicitly.
            char path[4096];
            const auto length = readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path) - 1);
            struct stat info {};
            fstat (fd, &info);
            // If readlink fails (length -1) or returns nothing, the entry gets an empty File and
            // still records the size.
            syncedFiles.push_back ({ juce::File (length > 0 ? juce::String::fromUTF8 (path, static_cast<int> (length)) : juce::String()),
                                     static_cast<juce::int64> (info.st_size) });
        }
    }

    // The real sync goes straight to the system call; calling fsync here would re-enter this
    // function. The lock is already released at this point, so it is not held during disk I/O.
    return static_cast<int> (syscall (SYS_fsync, fd));
}

namespace
{
    juce::StringArray namesInPresetFolder()
    {
        juce::StringArray names;

        // Files and subfolders alike, so a leftover temporary file or directory shows up in the
        // comparison.
        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Sorted case-sensitively, so the expected StringArray must list the names in that same
        // order.
        names.sort (false);
        return names;
    }

    // A preset file whose whole name (extension included) is exactly this many bytes long.
    juce::File presetNamedWithBytes (int numBytes)
    {
        // Four bytes go to ".rcp". For example, 255 gives 251 'b' characters plus the extension.
        // numBytes must be at least 4.
        return presetFolder().getChildFile (juce::String::repeatedString ("b", numBytes - 4) + ".rcp");
    }

    bool canCreateIn (const juce::File& folder)
    {
        const auto probe = folder.getChildFile (".probe").getFullPathName().toStdString();
        // O_EXCL makes the probe fail if ".probe" already exists, so a leftover probe reads as
        // "cannot create".
        const int fd = open (probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);

        if (fd < 0)
            return false;

        close (fd);
        unlink (probe.c_str());
        return true;
    }

    // A folder that takes no new entries while the files already in it stay writable: its write
    // permission is taken away, or, for root, whom permissions do not bind, it gets the file
    // system's immutable flag.
    class SealedFolder
    {
    public:
        // Dropping write permission is tried first. If a file can still be created afterwards (as
        // for root), the immutable flag is tried. isSealed reports the result of a fresh probe,
        // not of either attempt.
        explicit SealedFolder (const juce::File& folderToSeal) : folder (folderToSeal.getFullPathName().toStdString())
        {
            chmod (folder.c_str(), 0555);

            if (canCreateIn (folderToSeal))
                immutable = setImmutable (true);

            sealed = ! canCreateIn (folderToSeal);
        }

        ~SealedFolder()
        {
            // The immutable flag is cleared first, because an immutable folder would also refuse
            // the chmod that follows.
            if (immutable)
                setImmutable (false);

            chmod (folder.c_str(), 0755);
        }

        bool isSealed() const { return sealed; }

    private:
        // Reads the folder's inode flags, sets or clears only the immutable bit, and writes them
        // back. It returns false if opening, reading or writing fails.
        bool setImmutable (bool on)
        {
            const int fd = open (folder.c_str(), O_RDONLY | O_DIRECTORY);

            if (fd < 0)
                return false;

            int flags = 0;
            bool done = ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

            if (done)
            {
                flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
                done = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            }

            close (fd);
            return done;
        }

        std::string folder;
        // Set only when this object turned the flag on, so the destructor never clears a flag it
        // did not set.
        bool immutable = false;
        bool sealed = false;
    };

    // Neither property change goes through an undo manager. This gives the test a known "unsaved,
    // named Before" state that a successful save must replace and a failed one must keep.
    void markModifiedAs (StavelAudioProcessor& processor, const juce::String& name)
    {
        processor.getValueTreeState().state.setProperty (currentPresetId, name, nullptr);
        processor.getValueTreeState().state.setProperty (presetModifiedId, true, nullptr);
    }
}

class PresetSave : public PresetFolderTest
{
};

//==============================================================================
TEST_F (PresetSave, EveryNameTheFileSystemTakesIsSaved)
{
    StavelAudioProcessor processor;

    // 255 bytes is the usual per-name limit on Linux file systems, so these sizes run from short
    // names up to the longest one that fits.
    for (const int numBytes : { 5, 249, 250, 251, 254, 255 })
    {
        SCOPED_TRACE (numBytes);
        const auto file = presetNamedWithBytes (numBytes);
        ASSERT_EQ (file.getFileName().getNumBytesAsUTF8(), static_cast<size_t> (numBytes));
        markModifiedAs (processor, "Before");

        EXPECT_TRUE (processor.getPresetManager().savePreset (file));

        EXPECT_EQ (contentOf (file), stateOf (processor));
        EXPECT_EQ (currentName (processor), file.getFileNameWithoutExtension());
        EXPECT_FALSE (isMarkedModified (processor));
        // Only Default.rcp and the saved file may remain, so no temporary file may be left behind
        // after the save.
        EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp", file.getFileName())) << "nothing left beside it";
        file.deleteFile();
    }
}

TEST_F (PresetSave, SaveThatWritesNothingLeavesNameAndMarkAndSaysSo)
{
    StavelAudioProcessor processor;
    // A directory named like a preset, for the second case below.
    presetFolder().getChildFile ("Folder.rcp").createDirectory();

    struct Case
    {
        const char* what;
        juce::File file;
    };

    const Case cases[] = {
        { "a name longer than the file system takes", presetNamedWithBytes (256) },
        { "a folder standing at the preset's path", presetFolder().getChildFile ("Folder.rcp") },
        { "a folder that does not exist", presetFolder().getChildFile ("Missing/Lost.rcp") },
    };

    for (const auto& c : cases)
    {
        // Each failure is tried both without and with a listener passed in, to check that
        // excluding a listener does not change the outcome.
        for (const bool excludeListener : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (excludeListener ? ", listener excluded" : ""));
            markModifiedAs (processor, "Before");
            juce::ValueTree::Listener unheard;
            int reports = 0;
            // It starts as true, so the check below fails if the callback never reports false.
            bool reported = true;

            EXPECT_FALSE (processor.getPresetManager().savePreset (excludeListener ? &unheard : nullptr, c.file,
                                                                   [&] (bool written) { ++reports; reported = written; }));

            EXPECT_EQ (reports, 1);
            EXPECT_FALSE (reported);
            EXPECT_EQ (currentName (processor), "Before");
            EXPECT_TRUE (isMarkedModified (processor));
            EXPECT_FALSE (c.file.existsAsFile());
            EXPECT_EQ (namesInPresetFolder(), juce::StringArray ("Default.rcp", "Folder.rcp"));
        }
    }
}

TEST_F (PresetSave, PresetReachesTheDiskBeforeItReplacesTheOldOne)
{
    StavelAudioProcessor processor;
    const auto file = presetFolder().getChildFile ("Synced.rcp");
    // An existing file is put in place first, so the save has to replace it, not create it.
    ASSERT_TRUE (file.replaceWithText ("old content"));
    changeParameter (processor, "knob1", 4.0f);

    SyncRecorder recorder;
    ASSERT_TRUE (processor.getPresetManager().savePreset (file));
    const auto blob = contentOf (file);
    ASSERT_EQ (blob, stateOf (processor));

    // Synced in full under another name, which then became the preset's.
    bool syncedBeforeRename = false;

    // A temporary file counts only if it sat in the preset folder, was synced at the full length
    // of the saved blob, and no longer exists, which means it was renamed onto the preset.
    for (const auto& synced : recorder.files())
        if (synced.file.getParentDirectory() == presetFolder() && synced.file != file)
            syncedBeforeRename = syncedBeforeRename || (synced.size == static_cast<juce::int64> (blob.getSize())
                                                        && ! synced.file.exists());

    EXPECT_TRUE (syncedBeforeRename);
}

TEST_F (PresetSave, FolderThatTakesNoNewFilesStillSavesAnExistingPresetInPlace)
{
    StavelAudioProcessor processor;
    const auto existing = presetFolder().getChildFile ("Existing.rcp");
    // 20000 zero bytes, longer than the processor's state, so the content check below only passes
    // if the in-place write also cuts the file down to the new length.
    juce::MemoryBlock longerOldContent (20000, true);
    ASSERT_TRUE (existing.replaceWithData (longerOldContent.getData(), longerOldContent.getSize()));
    const auto newPreset = presetFolder().getChildFile ("New.rcp");

    SealedFolder sealed (presetFolder());

    // If neither the permission change nor the immutable flag took effect, nothing is being
    // tested, so the test is skipped rather than passed.
    if (! sealed.isSealed())
        GTEST_SKIP() << "cannot make a folder that refuses new files here: permissions do not bind for this user "
                        "and the file system refuses the immutable flag";

    changeParameter (processor, "knob1", 6.0f);
    markModifiedAs (processor, "Before");

    {
        SyncRecorder recorder;
        EXPECT_TRUE (processor.getPresetManager().savePreset (existing));
        EXPECT_EQ (contentOf (existing), stateOf (processor));
        EXPECT_EQ (currentName (processor), "Existing");
        EXPECT_FALSE (isMarkedModified (processor));

        const auto synced = recorder.files();
        // The save must have synced the existing file itself, at the new state's length, since no
        // temporary file can be created next to it.
        EXPECT_TRUE (std::any_of (synced.begin(), synced.end(), [&] (const SyncedFile& s)
                                  { return s.file == existing && s.size == static_cast<juce::int64> (stateOf (processor).getSize()); }));
    }

    // A preset that is not there yet cannot be made in such a folder: the save says so.
    markModifiedAs (processor, "Before");
    EXPECT_FALSE (processor.getPresetManager().savePreset (newPreset));
    EXPECT_FALSE (newPreset.exists());
    EXPECT_EQ (currentName (processor), "Before");
    EXPECT_TRUE (isMarkedModified (processor));
}

TEST_F (PresetSave, ParameterMovedJustBeforeIsInThePreset)
{
    StavelAudioProcessor processor;
    const auto file = presetFolder().getChildFile ("Fresh.rcp");

    // As a knob or a host moves it; the tree's own timer has not caught up when the save runs.
    auto* drive = processor.getValueTreeState().getParameter ("knob1");
    // Unlike changeParameter, copyState is not called here, so the save itself has to pick up the
    // parameter's latest value.
    drive->setValueNotifyingHost (drive->convertTo0to1 (17.5f));
    ASSERT_TRUE (processor.getPresetManager().savePreset (file));

    // A separate processor reads the file, so the value can only have come from disk.
    StavelAudioProcessor reader;
    reader.getPresetManager().loadPreset (file);
    EXPECT_FLOAT_EQ (parameterValue (reader, "knob1"), 17.5f);
    EXPECT_EQ (currentName (reader), "Fresh");
    EXPECT_FALSE (isMarkedModified (reader));
}
