// The editor as a user meets it: the built VST3 loaded through JUCE's hosting, its window on a
// real X display, clicks sent through the X server, and what the screen shows read back.
// Run under tools/run-under-xvfb.sh.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>

#include "tests/editor/EditorSettingsFile.h"
#include "tests/editor/ScreenInput.h"
#include "tests/support/Watchdog.h"
#include "tools/host/EditorScreenshot.h"
#include "tools/host/HostedPlugin.h"

namespace
{
    using EditorScreenshot::pump;
    using EditorScreenshot::pumpUntil;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int waitMilliseconds = 10000;

    // Places on the panel, in the 1100 x 790 design, where each control can be hit without
    // touching a neighbour that overlaps it.
    const juce::Point<int> typeALampSpot { 420, 549 };
    const juce::Point<int> typeBLampSpot { 500, 560 };
    const juce::Point<int> typeCLampSpot { 575, 560 };
    const juce::Point<int> typeDLampSpot { 665, 549 };
    const juce::Point<int> lowCutKnobCentre { 840, 608 };
    const juce::Point<int> outputGainKnobCentre { 676, 622 };
    const juce::Point<int> oversamplingBoxCentre { 870, 754 };
    const juce::Point<int> saveButtonSpot { 563, 754 };
    const juce::Point<int> deleteButtonSpot { 641, 754 };
    const juce::Point<int> previousButtonSpot { 491, 754 };
    const juce::Point<int> nextButtonSpot { 513, 754 };
    const juce::Rectangle<int> powerSwitchArea { 68, 552, 96, 98 };
    const juce::Rectangle<int> needleArea { 425, 235, 250, 126 };
    const juce::Rectangle<int> leftOrbArea { 495, 355, 55, 110 };
    const juce::Rectangle<int> rightOrbArea { 550, 355, 55, 110 };
    const juce::Rectangle<int> oversamplingBoxArea { 833, 744, 75, 21 };

    // Pixels of the area that differ between two grabs of the same window.
    int changedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = before.getPixelAt (x, y);
                const auto b = after.getPixelAt (x, y);
                const auto distance = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                    + std::abs (a.getBlue() - b.getBlue());
                changed += distance > 24 ? 1 : 0;
            }

        return changed;
    }

    size_t heapBytesInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    // Feeds the plug-in blocks of a sine on a thread of its own, at about the pace of real time,
    // the way a host's audio thread does while the user works in the window.
    class AudioThread
    {
    public:
        AudioThread (juce::AudioPluginInstance& pluginToRun, float amplitude)
            : plugin (pluginToRun), worker ([this, amplitude] { run (amplitude); })
        {
        }

        ~AudioThread()
        {
            keepRunning = false;
            worker.join();
        }

        int blocksProcessed() const { return blocks.load(); }

    private:
        void run (float amplitude)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;

            while (keepRunning)
            {
                for (int i = 0; i < blockSize; ++i, phase += step)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i, amplitude * (float) std::sin (phase));

                plugin.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> keepRunning { true };
        std::atomic<int> blocks { 0 };
        std::thread worker;
    };

    class HostedEditor : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "window tests run under tools/run-under-xvfb.sh";

            juce::String error;
            plugin = HostedPlugin::load (HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)), sampleRate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;

            plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
            ScreenInput::moveAway();
        }

        void TearDown() override
        {
            closeEditor();

            if (plugin != nullptr)
                plugin->releaseResources();

            plugin.reset();
            pump (50);
        }

        void openEditor()
        {
            const auto start = std::chrono::steady_clock::now();
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            ASSERT_TRUE (EditorScreenshot::showOnDesktop (*editor, { 60, 60 }));

            // The plug-in's window settles its size once it is embedded.
            pumpUntil ([this] { return editor->getWidth() > 10; }, waitMilliseconds);
            secondsToOpen = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            pump (300);
        }

        void closeEditor()
        {
            // JUCE 7.0.5's host side answers each move of the embedded window with a deferred
            // call that holds a raw pointer to the embedding; those calls must run before the
            // window goes, or they run on freed memory.
            if (editor != nullptr)
                pump (300);

            editor.reset();
            pump (100);
        }

        juce::AudioProcessorParameter& parameter (const juce::String& id)
        {
            auto* found = HostedPlugin::findParameter (*plugin, id);
            EXPECT_NE (found, nullptr) << id;
            return *found;
        }

        float valueOf (const juce::String& id)
        {
            auto& p = parameter (id);
            return p.getText (p.getValue(), 32).getFloatValue();
        }

        bool isOn (const juce::String& id) { return parameter (id).getValue() >= 0.5f; }

        // A host-side change that reaches the plug-in's controller, and so its window.
        void setFromHost (const juce::String& id, const juce::String& text)
        {
            ASSERT_TRUE (HostedPlugin::setParameterFromText (*plugin, id, text)) << id;
            pump (200);
        }

        double ratio() const { return editor->getWidth() / (double) EditorScreenshot::designWidth; }

        juce::Point<int> onScreen (juce::Point<int> designPoint) const
        {
            return editor->getScreenPosition()
                 + juce::Point<int> (juce::roundToInt (designPoint.x * ratio()), juce::roundToInt (designPoint.y * ratio()));
        }

        // The design area in the coordinates of a grab of the whole window.
        juce::Rectangle<int> inGrab (juce::Rectangle<int> designArea) const
        {
            return designArea.toDouble().transformedBy (juce::AffineTransform::scale (ratio())).getSmallestIntegerContainer()
                .getIntersection (editor->getLocalBounds());
        }

        juce::Image grabEditor()
        {
            juce::String error;
            auto image = EditorScreenshot::grabSettled (*editor, error);
            EXPECT_TRUE (image.isValid()) << error;
            return image;
        }

        // What the window shows now, for pictures that keep moving.
        juce::Image grabNow()
        {
            pump (200);
            juce::String error;
            auto image = EditorScreenshot::grabScreen (editor->getScreenBounds(), error);
            EXPECT_TRUE (image.isValid()) << error;
            return image;
        }

        void click (juce::Point<int> designPoint, int count = 1)
        {
            ASSERT_TRUE (ScreenInput::click (onScreen (designPoint), count));
            pump (250);
            ScreenInput::moveAway();
        }

        bool waitFor (const std::function<bool()>& condition) { return pumpUntil (condition, waitMilliseconds); }

        EditorSettingsFile settings;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        // From asking for the editor to its window showing at its size, at the last opening.
        double secondsToOpen = 0.0;
    };

    // Counts what the host hears of one parameter: value changes and gesture starts.
    struct HostListener : juce::AudioProcessorParameter::Listener
    {
        explicit HostListener (juce::AudioProcessorParameter& p) : watched (p) { watched.addListener (this); }
        ~HostListener() override { watched.removeListener (this); }

        void parameterValueChanged (int, float) override { ++valueChanges; }
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

        juce::AudioProcessorParameter& watched;
        int valueChanges = 0, gestures = 0;
    };

    namespace fs = std::filesystem;

    fs::path presetFolderPath()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Quellmark/Presets/VorlundV2").getFullPathName().toStdString();
    }

    // The default preset, which the plug-in wrote when it was created, under another name.
    void copyDefaultPreset (const fs::path& folder, const char* name)
    {
        fs::copy_file (folder / "Default.rcp", folder / name);
    }

    void makeSparseFile (const fs::path& file, std::uintmax_t size)
    {
        ASSERT_TRUE (juce::File (file.string()).create().wasOk());
        fs::resize_file (file, size);
    }

    void makeFifo (const fs::path& file)
    {
        fs::remove (file);
        ASSERT_EQ (mkfifo (file.c_str(), 0600), 0);
    }

    // Folders one to seven beside the preset folder; the preset folder and each of them but the
    // last hold six links to the next, and the last holds one preset: 6^7 routes to that preset.
    void makeTreeOfLinks (const fs::path& folder)
    {
        const auto beside = folder.parent_path() / "Linked";
        auto level = folder;

        for (int depth = 1; depth <= 7; ++depth)
        {
            const auto next = beside / ("level" + std::to_string (depth));
            fs::create_directories (next);

            for (char name = 'a'; name < 'a' + 6; ++name)
                fs::create_directory_symlink (next, level / std::string (1, name));

            level = next;
        }

        copyDefaultPreset (folder, "leaf.rcp");
        fs::rename (folder / "leaf.rcp", level / "leaf.rcp");
    }

    // What a preset folder may hold besides presets. Made before the editor opens, and for the
    // cases that choose an item, also once it shows (a file swapped under the listed name).
    struct FolderContent
    {
        const char* name;
        std::function<void (const fs::path& presetFolder)> beforeOpening;
        std::function<void (const fs::path& presetFolder)> afterOpening = {};
    };

    void PrintTo (const FolderContent& content, std::ostream* out) { *out << content.name; }

    constexpr std::uintmax_t sixtyFourGigabytes = std::uintmax_t { 64 } << 30;

    const FolderContent contentToList[] = {
        { "SparseFileOf64GB", [] (const fs::path& folder) { makeSparseFile (folder / "Huge.rcp", sixtyFourGigabytes); } },
        { "Fifo",             [] (const fs::path& folder) { makeFifo (folder / "f.rcp"); } },
        { "LinkToTheRoot",    [] (const fs::path& folder) { fs::create_directory_symlink ("/", folder / "root"); } },
        { "TreeOfLinks",      [] (const fs::path& folder) { makeTreeOfLinks (folder); } },
    };

    // Each comes after "Default" in the folder, so Next reaches it from the default preset, if it
    // is listed at all.
    const FolderContent contentToChoose[] = {
        { "SparseFileOf64GB", [] (const fs::path& folder) { makeSparseFile (folder / "Huge.rcp", sixtyFourGigabytes); } },
        { "Fifo",             [] (const fs::path& folder) { makeFifo (folder / "f.rcp"); } },
        { "PresetSwappedForAFifo", [] (const fs::path& folder) { copyDefaultPreset (folder, "f.rcp"); },
                                   [] (const fs::path& folder) { makeFifo (folder / "f.rcp"); } },
    };

    class PresetFolderContent : public HostedEditor,
                                public testing::WithParamInterface<FolderContent>
    {
    };

    class PresetFolderChoice : public PresetFolderContent
    {
    };
}

//==============================================================================
TEST_F (HostedEditor, OpensAtThreeQuartersWithoutSettingsAndRemembersItOnClosing)
{
    ASSERT_FALSE (settings.exists());

    openEditor();
    EXPECT_EQ (editor->getWidth(), 825);
    EXPECT_EQ (editor->getHeight(), 592);

    closeEditor();
    EXPECT_EQ (settings.storedRatioText(), "0.75");
}

TEST_F (HostedEditor, OpensAtTheStoredRatioAndStoresItsOwnWidthBack)
{
    settings.storeRatio ("0.8");

    openEditor();
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 632);

    closeEditor();
    EXPECT_EQ (settings.storedRatioText(), "0.800000011920929");
}

TEST_F (HostedEditor, DamagedStoredRatioOpensAtTheDefault)
{
    for (auto* stored : { "0", "-0.8", "not a number", "1e300", "nan" })
    {
        SCOPED_TRACE (stored);
        settings.storeRatio (stored);

        openEditor();
        EXPECT_EQ (editor->getWidth(), 825);
        EXPECT_EQ (editor->getHeight(), 592);
        closeEditor();
    }
}

TEST_F (HostedEditor, HostResizingStopsAtTheLimitsAndKeepsTheAspect)
{
    struct Case { int askedWidth, askedHeight, width, height; const char* stored; };

    const Case cases[] = {
        { 300, 200, 550, 395, "0.5" },
        { 3000, 2000, 1650, 1185, "1.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        openEditor();
        editor->setSize (c.askedWidth, c.askedHeight);
        pump (500);

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        closeEditor();
        EXPECT_EQ (settings.storedRatioText(), c.stored);
    }

    openEditor();
    editor->setSize (1000, 500);
    pump (500);
    EXPECT_NEAR (editor->getWidth() / (double) editor->getHeight(), 1100.0 / 790.0, 0.01);
}

TEST_F (HostedEditor, DraggingTheCornerStopsAtTheLimits)
{
    struct Case { juce::Point<int> dragBy; int width, height; const char* stored; };

    const Case cases[] = {
        { { 1200, 900 }, 1650, 1185, "1.5" },
        { { -1300, -1000 }, 550, 395, "0.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        openEditor();

        const auto corner = editor->getScreenBounds().getBottomRight() - juce::Point<int> (4, 4);
        const auto target = corner + c.dragBy;
        ASSERT_TRUE (ScreenInput::run ({ "xdotool", "mousemove", juce::String (corner.x), juce::String (corner.y), "sleep", "0.1",
                                         "mousedown", "1", "sleep", "0.1",
                                         "mousemove", juce::String (corner.x + c.dragBy.x / 2), juce::String (corner.y + c.dragBy.y / 2), "sleep", "0.1",
                                         "mousemove", juce::String (target.x), juce::String (target.y), "sleep", "0.1",
                                         "mouseup", "1" }));
        ScreenInput::moveAway();

        EXPECT_TRUE (waitFor ([&] { return editor->getWidth() == c.width && editor->getHeight() == c.height; }))
            << editor->getWidth() << " x " << editor->getHeight();

        closeEditor();
        EXPECT_EQ (settings.storedRatioText(), c.stored);
    }
}

TEST_F (HostedEditor, ClickingAnUnlitLampMovesTheLightAndTheLitLampChangesNothing)
{
    ASSERT_TRUE (isOn ("TypeA power"));
    openEditor();

    click (typeCLampSpot);
    ASSERT_TRUE (waitFor ([this] { return isOn ("TypeC power") && ! isOn ("TypeA power"); }));
    EXPECT_FALSE (isOn ("TypeB power"));
    EXPECT_FALSE (isOn ("TypeD power"));

    HostListener typeC (parameter ("TypeC power"));
    click (typeCLampSpot);
    pump (300);
    EXPECT_TRUE (isOn ("TypeC power"));
    EXPECT_EQ (typeC.valueChanges, 0);
    EXPECT_EQ (typeC.gestures, 0);

    click (typeALampSpot);
    ASSERT_TRUE (waitFor ([this] { return isOn ("TypeA power") && ! isOn ("TypeC power"); }));
    click (typeDLampSpot);
    ASSERT_TRUE (waitFor ([this] { return isOn ("TypeD power") && ! isOn ("TypeA power"); }));
    click (typeBLampSpot);
    ASSERT_TRUE (waitFor ([this] { return isOn ("TypeB power") && ! isOn ("TypeD power"); }));
}

TEST_F (HostedEditor, OpeningWithSeveralLampsOnLeavesOnlyTheLastOn)
{
    setFromHost ("TypeB power", "On");
    setFromHost ("TypeD power", "On");
    ASSERT_TRUE (isOn ("TypeA power"));

    openEditor();
    ASSERT_TRUE (waitFor ([this] { return ! isOn ("TypeA power") && ! isOn ("TypeB power"); }));
    EXPECT_FALSE (isOn ("TypeC power"));
    EXPECT_TRUE (isOn ("TypeD power"));
}

TEST_F (HostedEditor, OpeningWithAllLampsOffChangesNothing)
{
    setFromHost ("TypeA power", "Off");
    HostListener lamps[] = { HostListener (parameter ("TypeA power")), HostListener (parameter ("TypeB power")),
                             HostListener (parameter ("TypeC power")), HostListener (parameter ("TypeD power")) };
    openEditor();
    pump (300);

    for (auto& lamp : lamps)
        EXPECT_EQ (lamp.valueChanges, 0);
}

TEST_F (HostedEditor, PowerSwitchFollowsTheHostAndAClickSwitchesTheParameter)
{
    openEditor();
    const auto area = inGrab (powerSwitchArea);
    const auto on = grabEditor();

    setFromHost ("poweR power", "Off");
    const auto off = grabEditor();
    EXPECT_GT (changedPixels (on, off, area), area.getWidth() * area.getHeight() / 20) << "the switch image did not follow";

    click (powerSwitchArea.getCentre());
    ASSERT_TRUE (waitFor ([this] { return isOn ("poweR power"); }));
    EXPECT_EQ (changedPixels (on, grabEditor(), area), 0);

    click (powerSwitchArea.getCentre());
    ASSERT_TRUE (waitFor ([this] { return ! isOn ("poweR power"); }));
}

TEST_F (HostedEditor, DoubleClickReturnsKnobsToTheirDefaults)
{
    setFromHost ("knob4", "45");
    setFromHost ("knob8", "3");
    ASSERT_NEAR (valueOf ("knob4"), 45.0f, 0.01f);
    openEditor();

    click (lowCutKnobCentre, 2);
    click (outputGainKnobCentre, 2);

    EXPECT_TRUE (waitFor ([this] { return std::abs (valueOf ("knob4") - 20.0f) < 0.01f; })) << valueOf ("knob4");
    EXPECT_TRUE (waitFor ([this] { return std::abs (valueOf ("knob8") + 10.0f) < 0.01f; })) << valueOf ("knob8");
}

TEST_F (HostedEditor, ChoosingFromTheOversamplingBoxSetsTheParameter)
{
    openEditor();
    click (oversamplingBoxCentre);

    // The list opens below the box: four rows of light text on black. Find the rows by their text.
    const auto box = onScreen (oversamplingBoxArea.getBottomLeft());
    const auto listArea = juce::Rectangle<int> (box.x, box.y, juce::roundToInt (oversamplingBoxArea.getWidth() * ratio()), 200);
    std::vector<juce::Range<int>> rows;
    juce::String error;

    waitFor ([&]
    {
        const auto list = EditorScreenshot::grabScreen (listArea, error);
        rows.clear();

        for (int y = 0; list.isValid() && y < list.getHeight(); ++y)
        {
            bool hasText = false;

            for (int x = 0; x < list.getWidth() && ! hasText; ++x)
            {
                const auto pixel = list.getPixelAt (x, y);
                hasText = pixel.getRed() > 180 && pixel.getGreen() > 180 && pixel.getBlue() > 160;
            }

            if (! hasText)
                continue;

            if (! rows.empty() && rows.back().getEnd() >= y - 1)
                rows.back().setEnd (y + 1);
            else
                rows.push_back ({ y, y + 1 });
        }

        return rows.size() == 4;
    });

    ASSERT_EQ (rows.size(), 4u) << "the list did not show four rows " << error;
    ASSERT_TRUE (ScreenInput::click ({ box.x + listArea.getWidth() / 3, box.y + (rows[2].getStart() + rows[2].getEnd()) / 2 }));
    EXPECT_TRUE (waitFor ([this] { return parameter ("os").getText (parameter ("os").getValue(), 8) == "4x"; }));
    ScreenInput::moveAway();
}

TEST_F (HostedEditor, PresetButtonsReachTheirPresetOperations)
{
    // The plug-in made the default preset when it was created; a second one differs in drive.
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Quellmark/Presets/VorlundV2");
    const auto defaultPreset = folder.getChildFile ("Default.rcp");
    ASSERT_TRUE (defaultPreset.existsAsFile());

    juce::MemoryBlock blob;
    defaultPreset.loadFileAsData (blob);
    auto state = juce::ValueTree::readFromData (blob.getData(), blob.getSize());

    for (auto child : state)
        if (child.getProperty ("id").toString() == "knob1")
            child.setProperty ("value", 12.0, nullptr);

    state.setProperty ("Current_Selected_Preset", "Hot", nullptr);
    juce::FileOutputStream hot (folder.getChildFile ("Hot.rcp"));
    hot.setPosition (0);
    hot.truncate();
    state.writeToStream (hot);
    hot.flush();

    openEditor();

    click (nextButtonSpot);
    EXPECT_TRUE (waitFor ([this] { return std::abs (valueOf ("knob1") - 12.0f) < 0.01f; })) << valueOf ("knob1");

    click (previousButtonSpot);
    EXPECT_TRUE (waitFor ([this] { return std::abs (valueOf ("knob1")) < 0.01f; })) << valueOf ("knob1");

    click (deleteButtonSpot);
    EXPECT_TRUE (waitFor ([&] { return ! defaultPreset.existsAsFile(); }));
    EXPECT_TRUE (folder.getChildFile ("Hot.rcp").existsAsFile());

    // Save asks where to write: the dialog's window shows up on the screen.
    click (saveButtonSpot);
    EXPECT_TRUE (waitFor ([] { return ScreenInput::run ({ "xdotool", "search", "--onlyvisible", "--name", "Choose output file location" }); }));
}

TEST_F (HostedEditor, MetersFollowTheAudio)
{
    // A threshold at its top compresses hard, so the needle has something to show.
    setFromHost ("knob2", "25");
    openEditor();
    const auto quiet = grabEditor();

    {
        AudioThread audio (*plugin, 0.9f);
        ASSERT_TRUE (waitFor ([&] { return audio.blocksProcessed() > 50; }));
        pump (300);
        const auto loud = grabNow();

        EXPECT_GT (changedPixels (quiet, loud, inGrab (leftOrbArea)), 20) << "left orb";
        EXPECT_GT (changedPixels (quiet, loud, inGrab (rightOrbArea)), 20) << "right orb";
        EXPECT_GT (changedPixels (quiet, loud, inGrab (needleArea)), 20) << "needle";
    }
}

TEST_F (HostedEditor, OpeningAndClosingWhileAudioRunsLeaksNothing)
{
    AudioThread audio (*plugin, 0.5f);
    size_t whileOpen = 0;

    const auto cycle = [&]
    {
        openEditor();
        pump (50);
        whileOpen = heapBytesInUse();
        closeEditor();
    };

    // The first openings fill the image caches and the toolkits' one-time state.
    for (int i = 0; i < 4; ++i)
        cycle();

    const auto before = heapBytesInUse();
    const auto oneEditor = (long long) whileOpen - (long long) before;

    for (int i = 0; i < 20; ++i)
        cycle();

    const auto grown = (long long) heapBytesInUse() - (long long) before;

    // Twenty openings together keep less than one open editor holds, so an editor, a window or a
    // strip kept per opening shows many times over. (The window embedding itself keeps a little
    // per opening; the editor alone keeps nothing, see OpeningAndClosingKeepsNothing.)
    ASSERT_GT (oneEditor, 0);
    EXPECT_LT (grown, oneEditor) << grown << " bytes kept over 20 openings; one editor holds " << oneEditor;
    EXPECT_GT (audio.blocksProcessed(), 0);
}

//==============================================================================
// The preset list is built while the editor opens, so a folder the list cannot finish would keep
// the window from ever showing.
TEST_P (PresetFolderContent, EditorOpensPromptly)
{
    GetParam().beforeOpening (presetFolderPath());

    {
        const Watchdog watchdog ("Opening the editor", std::chrono::seconds (60));
        openEditor();
    }

    EXPECT_LT (secondsToOpen, 2.0);
}

INSTANTIATE_TEST_SUITE_P (PresetFolder, PresetFolderContent, testing::ValuesIn (contentToList),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_P (PresetFolderChoice, ChoosingItReturnsAtOnceAndChangesNothing)
{
    setFromHost ("knob1", "12");
    const auto folder = presetFolderPath();
    GetParam().beforeOpening (folder);
    openEditor();

    if (GetParam().afterOpening != nullptr)
        GetParam().afterOpening (folder);

    // The click and the pumps take about 0.8 s of their own.
    const auto start = std::chrono::steady_clock::now();
    {
        const Watchdog watchdog ("Choosing the next preset", std::chrono::seconds (30));
        click (nextButtonSpot);
        pump (300);
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_LT (seconds, 2.0);
    EXPECT_NEAR (valueOf ("knob1"), 12.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (PresetFolder, PresetFolderChoice, testing::ValuesIn (contentToChoose),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
