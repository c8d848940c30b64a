// The editor built inside the test around a real processor: its children, looks, layout and
// scale, the oversampling box's texts, what the meters read and the remembered size.

#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel4.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/StavelAudioProcessorEditor.h"
#include "presets/PresetBox.h"
#include "presets/ProcessorPresetManager.h"
#include "tests/editor/EditorSettingsFile.h"

#include <cmath>
#include <limits>
#include <malloc.h>
#include <typeinfo>

// JUCE's own step of its message loop; the plug-in's build of JUCE runs no modal loops, so this is
// how a test lets queued messages through.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
    // Member order matters: `settings` is declared first, so any existing settings file is put
    // aside before the processor or editor can read it, and it is given back last. `editor` is
    // declared last, so it is destroyed before the processor that created it.
    class EditorFixture : public testing::Test
    {
    protected:
        void TearDown() override
        {
            // Drops the editor before the fixture's members are destroyed, so the editor never
            // outlives the processor it was created from.
            editor.reset();
        }

        void open()
        {
            // `createEditor` hands back a base-class pointer. The `dynamic_cast` yields null for
            // any other editor class, and the assertion then fails. A fatal assertion inside a
            // helper only returns from `open()`, so the calling test carries on.
            editor.reset (dynamic_cast<StavelAudioProcessorEditor*> (processor.createEditor()));
            ASSERT_NE (editor, nullptr);
        }

        juce::Component& child (const juce::String& name)
        {
            // Finds the first direct child whose component name matches exactly. Case counts:
            // "knob3" and "Knob4" both exist. If nothing matches, it records a non-fatal failure
            // and returns the editor itself, so the caller still gets a reference.
            for (auto* c : editor->getChildren())
                if (c->getName() == name)
                    return *c;

            ADD_FAILURE() << "no child named " << name;
            return *editor;
        }

        juce::ComboBox& oversamplingBox()
        {
            // Takes the first `ComboBox` child that is not a `PresetBox`. Throwing lets gtest
            // report the missing box as a failure of the running test.
            for (auto* c : editor->getChildren())
                if (auto* box = dynamic_cast<juce::ComboBox*> (c); box != nullptr && dynamic_cast<PresetBox*> (c) == nullptr)
                    return *box;

            throw std::runtime_error ("no oversampling box");
        }

        juce::Component& childOfType (const std::type_info& type)
        {
            // `typeid` on the dereferenced pointer gives the child's dynamic type, so only that
            // exact class matches, never a subclass.
            for (auto* c : editor->getChildren())
                if (typeid (*c) == type)
                    return *c;

            throw std::runtime_error (std::string ("no child of type ") + type.name());
        }

        void setParameter (const juce::String& id, float plainValue)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            // Converts the plain value into the parameter's normalised 0..1 range before setting
            // it, and notifies listeners on the way. For example, "knob4" set to 45 reaches the
            // editor's `Knob4` slider.
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        // Renders at scale 1, so the pixel coordinates are the editor's own. Children are drawn
        // through the editor's scaling transforms.
        juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        EditorSettingsFile settings;
        StavelAudioProcessor processor;
        std::unique_ptr<StavelAudioProcessorEditor> editor;
    };

    // A child's bounds in the 1100 x 790 design space. The tests expect these bounds to stay fixed
    // at every editor size, with scaling done only by a transform.
    struct Placement
    {
        const char* name;
        juce::Rectangle<int> design;
    };

    // Every named child, from the bottom of the stack to the top, with its design rectangle.
    const Placement namedChildren[] = {
        { "Knob1", { 373, 572, 100, 100 } },
        { "Knob2", { 33, 378, 167, 167 } },
        { "Knob4", { 790, 558, 100, 100 } },
        { "knob3", { 712, 365, 167, 167 } },
        { "knob5", { 828, 207, 167, 167 } },
        { "knob6", { 901, 378, 167, 167 } },
        { "Knob7", { 500, 585, 100, 100 } },
        { "Knob8", { 626, 572, 100, 100 } },
        { "Knob9", { 211, 558, 100, 100 } },
        { "Knob10", { 108, 207, 167, 167 } },
        { "Knob11", { 223, 365, 167, 167 } },
        { "Save Button", { 553, 745, 21, 42 } },
        { "Delete Button", { 631, 745, 21, 42 } },
        { "Previous Preset Button", { 481, 744, 21, 42 } },
        { "Next Preset Button", { 503, 744, 21, 42 } },
        { "EqP Button", { 729, 266, 49, 52 } },
        { "ComP Button", { 323, 266, 49, 52 } },
        { "poweR Button", { 68, 552, 96, 98 } },
        { "TypeA Button", { 387, 510, 100, 78 } },
        { "TypeB Button", { 462, 520, 100, 78 } },
        { "TypeC Button", { 539, 520, 100, 78 } },
        { "TypeD Button", { 613, 510, 100, 78 } },
    };

    // Counts the pixels inside `area` that differ between the two images; identical snapshots give
    // 0. The area must lie inside both images.
    int changedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        int changed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

        return changed;
    }
}

//==============================================================================
TEST_F (EditorFixture, ChildrenKeepTheirDesignRectanglesAndScaleByWidth)
{
    open();

    // Heights use integer division: 825 gives 592, 1650 gives 1185 and 550 gives 395. The scale
    // factors are 0.75, 1.5 and 0.5.
    for (const auto width : { 825, 1650, 550 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, width * 790 / 1100);
        const auto scale = juce::AffineTransform::scale ((float) width / 1100.0f);

        for (const auto& placement : namedChildren)
        {
            SCOPED_TRACE (placement.name);
            auto& c = child (placement.name);
            EXPECT_EQ (c.getBounds(), placement.design);
            EXPECT_EQ (c.getTransform(), scale);
        }

        // The unnamed children are found by class. Their bounds are also design rectangles, and
        // the oversampling box's transform is checked like the named ones.
        EXPECT_EQ (childOfType (typeid (PresetBox)).getBounds(), juce::Rectangle<int> (243, 739, 245, 30));
        EXPECT_EQ (oversamplingBox().getBounds(), juce::Rectangle<int> (833, 744, 75, 21));
        EXPECT_EQ (childOfType (typeid (FilmStripComponent)).getBounds(), juce::Rectangle<int> (425, 235, 250, 126));
        EXPECT_EQ (childOfType (typeid (MeterComponent)).getBounds(), juce::Rectangle<int> (495, 355, 110, 110));
        EXPECT_EQ (oversamplingBox().getTransform(), scale);
    }
}

TEST_F (EditorFixture, ChildrenAreStackedSoTheRightControlTakesTheClick)
{
    open();
    juce::StringArray stack;

    for (auto* c : editor->getChildren())
    {
        // Checks run from the most specific class down. The first match labels the child; anything
        // else is listed under its component name.
        if (dynamic_cast<PresetBox*> (c) != nullptr)            stack.add ("presetBox");
        else if (dynamic_cast<juce::ComboBox*> (c) != nullptr)  stack.add ("oversamplingBox");
        else if (dynamic_cast<MeterComponent*> (c) != nullptr)  stack.add ("outputMeter");
        else if (dynamic_cast<FilmStripComponent*> (c) != nullptr) stack.add ("vuNeedleStrip");
        else if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr) stack.add ("resizer");
        else stack.add (c->getName());
    }

    // Children are listed from bottom to top, and where two overlap the later one takes the click.
    // For example, "TypeA Button" at (387, 510, 100, 78) overlaps "Knob1" at (373, 572, 100, 100),
    // and the lamp must win.
    const juce::StringArray expected { "Knob1", "Knob2", "Knob4", "knob3", "knob5", "knob6", "Knob7", "Knob8", "Knob9",
                                       "Knob10", "Knob11", "vuNeedleStrip", "outputMeter", "presetBox", "Save Button",
                                       "Delete Button", "Previous Preset Button", "Next Preset Button", "EqP Button",
                                       "ComP Button", "poweR Button", "TypeA Button", "TypeB Button", "TypeC Button",
                                       "TypeD Button", "oversamplingBox" };

    // JUCE keeps the corner resizer always on top, above the whole stack.
    ASSERT_EQ (stack.size(), expected.size() + 1);
    EXPECT_EQ (stack[stack.size() - 1], "resizer");
    // The resizer is removed once checked, so the rest can be compared with `expected` as a whole.
    stack.removeRange (stack.size() - 1, 1);
    EXPECT_EQ (stack, expected);
}

TEST_F (EditorFixture, KnobsAreBareRotariesDrawnByTheirLooks)
{
    open();

    struct Case { const char* name; const std::type_info& look; int textBoxHeight; };

    // Each knob's exact look-and-feel class and text box height. "Knob2" is the only one whose box
    // height is 75 instead of 100, even though no knob shows a text box.
    const Case cases[] = {
        { "Knob1", typeid (CustomLookAndFeel), 100 },   { "Knob2", typeid (CustomLookAndFeel2b), 75 },
        { "knob3", typeid (CustomLookAndFeel2b), 100 }, { "Knob4", typeid (CustomLookAndFeel), 100 },
        { "knob5", typeid (CustomLookAndFeel2b), 100 }, { "knob6", typeid (CustomLookAndFeel2b), 100 },
        { "Knob7", typeid (CustomLookAndFeel), 100 },   { "Knob8", typeid (CustomLookAndFeel2), 100 },
        { "Knob9", typeid (CustomLookAndFeel3), 100 },  { "Knob10", typeid (CustomLookAndFeel4), 100 },
        { "Knob11", typeid (CustomLookAndFeel4), 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* slider = dynamic_cast<juce::Slider*> (&child (c.name));
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->getTextBoxHeight(), c.textBoxHeight);
        EXPECT_EQ (slider->getTextBoxWidth(), 100);
        // The reference's dynamic type is compared, so a subclass of the expected look does not
        // pass.
        EXPECT_TRUE (typeid (slider->getLookAndFeel()) == c.look);
    }

    EXPECT_TRUE (typeid (childOfType (typeid (PresetBox)).getLookAndFeel()) == typeid (PresetLookAndFeel));
    EXPECT_TRUE (typeid (oversamplingBox().getLookAndFeel()) == typeid (PresetLookAndFeel));
}

TEST_F (EditorFixture, KnobsFollowTheirParametersAndReturnToTheirDefaults)
{
    open();
    auto& lowCut = dynamic_cast<juce::Slider&> (child ("Knob4"));
    auto& outputGain = dynamic_cast<juce::Slider&> (child ("Knob8"));

    // The parameter ID "knob4" drives the slider named "Knob4". The slider must follow the plain
    // value, not the normalised one. Double-click return values are plain too: 20 for low cut and
    // -10 for output gain.
    setParameter ("knob4", 45.0f);
    EXPECT_NEAR (lowCut.getValue(), 45.0, 1.0e-3);
    EXPECT_NEAR (lowCut.getDoubleClickReturnValue(), 20.0, 1.0e-6);
    EXPECT_NEAR (outputGain.getDoubleClickReturnValue(), -10.0, 1.0e-6);
    EXPECT_TRUE (lowCut.isDoubleClickReturnEnabled());
}

TEST_F (EditorFixture, OversamplingBoxShowsTheChoicesAndSetsTheParameter)
{
    open();
    auto& box = oversamplingBox();

    ASSERT_EQ (box.getNumItems(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // Item IDs start at 1, because `ComboBox` uses 0 for "nothing selected". Index i carries
        // ID i + 1 and the processor's i-th choice text.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), processor.getOversamplingChoices()[i]);
    }

    // A freshly opened editor shows the parameter's default choice.
    EXPECT_EQ (box.getText(), "off");

    // Choice index 3 must show the fourth item's text.
    setParameter ("os", 3.0f);
    EXPECT_EQ (box.getText(), "8x");

    // Selecting by index writes that index into the parameter: index 1 becomes the raw value 1.0,
    // not the item ID 2.
    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("os")->load(), 1.0f);
}

TEST_F (EditorFixture, LampsActAsOneRadioGroup)
{
    open();
    auto& typeA = dynamic_cast<juce::Button&> (child ("TypeA Button"));
    auto& typeC = dynamic_cast<juce::Button&> (child ("TypeC Button"));
    // A lamp counts as on once its raw parameter value reaches 0.5.
    const auto lampOn = [this] (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load() >= 0.5f; };

    for (auto* name : { "TypeA Button", "TypeB Button", "TypeC Button", "TypeD Button" })
        EXPECT_EQ (dynamic_cast<juce::Button&> (child (name)).getRadioGroupId(), 42) << name;

    ASSERT_TRUE (typeA.getToggleState());

    // Turning "TypeC power" on must switch lamp C on through its attachment. The radio group then
    // drops lamp A, and that change must flow back into "TypeA power".
    setParameter ("TypeC power", 1.0f);
    EXPECT_TRUE (typeC.getToggleState());
    EXPECT_FALSE (typeA.getToggleState());
    EXPECT_FALSE (lampOn ("TypeA power"));
}

TEST_F (EditorFixture, MetersWatchTheNeedleAndTheTwoOutputLevels)
{
    open();
    auto* values = processor.getMeterValues();
    // The editor opens at ratio 0.75 (825 wide), so the design rectangles are scaled by 0.75 to
    // find them in the snapshot. The meter's 110-pixel width is split into a 55-pixel orb on each
    // side.
    const auto needle = juce::Rectangle<int> (425, 235, 250, 126).transformedBy (juce::AffineTransform::scale (0.75f));
    const auto leftOrb = juce::Rectangle<int> (495, 355, 55, 110).transformedBy (juce::AffineTransform::scale (0.75f));
    const auto rightOrb = juce::Rectangle<int> (550, 355, 55, 110).transformedBy (juce::AffineTransform::scale (0.75f));
    const auto rest = snapshot();

    // The entries beside the watched ones move nothing.
    for (int unwatched : { 1, 2, 3, 4, 5, 7 })
        values[unwatched] = 1.0f;

    const auto unwatchedOnly = snapshot();
    EXPECT_EQ (changedPixels (rest, unwatchedOnly, needle), 0);
    EXPECT_EQ (changedPixels (rest, unwatchedOnly, leftOrb), 0);
    EXPECT_EQ (changedPixels (rest, unwatchedOnly, rightOrb), 0);

    values[StavelAudioProcessor::outputLevelLeftIndex] = 1.0f;
    const auto leftUp = snapshot();
    // Raising only the left level must change the left orb and leave the right one as it was.
    EXPECT_GT (changedPixels (rest, leftUp, leftOrb), 0);
    EXPECT_EQ (changedPixels (rest, leftUp, rightOrb), 0);

    values[StavelAudioProcessor::outputLevelRightIndex] = 1.0f;
    // Compared with `leftUp`, so only the right level's change is counted.
    EXPECT_GT (changedPixels (leftUp, snapshot(), rightOrb), 0);

    // Moves the needle value to the opposite end from wherever it starts, so a change is
    // guaranteed whatever the processor left there.
    values[StavelAudioProcessor::gainReductionNeedleIndex] = values[StavelAudioProcessor::gainReductionNeedleIndex] > 0.5f ? 0.0f : 1.0f;
    EXPECT_GT (changedPixels (rest, snapshot(), needle), 0);

    for (int i = 0; i < StavelAudioProcessor::numMeterValues; ++i)
        values[i] = 0.0f;
}

TEST_F (EditorFixture, SaveButtonAsksForAFileAndWritesThePreset)
{
    juce::String askedTitle;
    const auto chosen = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Quellmark/Presets/VorlundV2/Saved From Button.rcp");
    // The chooser is replaced before the editor opens. The replacement records the title and
    // answers at once with a fixed file, so no dialog appears and the save completes within
    // `onClick`.
    processor.getPresetManager().setFileChooser ([&] (const PresetFileRequest& request, std::function<void (const juce::File&)> answer)
    {
        askedTitle = request.title;
        answer (chosen);
    });

    open();
    // `onClick` is called directly, with no mouse event.
    dynamic_cast<juce::Button&> (child ("Save Button")).onClick();

    // The file must exist afterwards and is then deleted; folders created on the way are left in
    // place.
    EXPECT_EQ (askedTitle, ProcessorPresetManager::saveChooserTitle);
    EXPECT_TRUE (chosen.existsAsFile());
    chosen.deleteFile();
}

//==============================================================================
TEST_F (EditorFixture, StoredRatioOutsideTheResizeLimitsIsHonouredAsRead)
{
    // Ratio 2 gives 1100 x 2 by 790 x 2, that is 2200 x 1580. This is above the constrainer's
    // maximum, yet the stored size is used as read.
    settings.storeRatio ("2");
    open();
    EXPECT_EQ (editor->getWidth(), 2200);
    EXPECT_EQ (editor->getHeight(), 1580);

    // The constrainer still binds the user and the host.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the design size times 0.5 and 1.5, with the design's aspect ratio fixed.
    EXPECT_EQ (constrainer->getMinimumWidth(), 550);
    EXPECT_EQ (constrainer->getMinimumHeight(), 395);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1650);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1185);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 790.0);
}

TEST (EditorSizeRatio, DegenerateStoredRatiosFallBackToTheDefault)
{
    struct Case { double stored, used; };

    // Per these cases, ratios from 0.3 to 8.0 are used unchanged. Zero, negatives, 1e-4, 8.5, huge
    // values, NaN and infinity all fall back to the default 0.75.
    const Case cases[] = {
        { 0.75, 0.75 },  { 0.5, 0.5 },    { 1.5, 1.5 },  { 0.3, 0.3 },   { 2.0, 2.0 },  { 8.0, 8.0 },
        { 0.0, 0.75 },   { -0.8, 0.75 },  { 1.0e-4, 0.75 }, { 8.5, 0.75 }, { 1.0e300, 0.75 },
        { std::numeric_limits<double>::quiet_NaN(), 0.75 },
        { std::numeric_limits<double>::infinity(), 0.75 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StavelAudioProcessorEditor::usableSizeRatio (c.stored), c.used) << c.stored;
}

TEST_F (EditorFixture, OpeningAndClosingKeepsNothing)
{
    // Using glibc's `mallinfo2`, this sums the bytes allocated in the main heap (`uordblks`) and
    // in mmapped blocks (`hblkhd`).
    const auto heap = [] { const auto info = mallinfo2(); return (long long) (info.uordblks + info.hblkhd); };

    // The heap figures are the whole process's: let the machines' loader threads finish installing
    // their impulse responses (preparing waits for them), and keep JUCE's image cache from dropping
    // and decoding the images again halfway through, so that only the editor is measured.
    processor.prepareToPlay (48000.0, 512);
    // The cache timeout is one hour in milliseconds.
    juce::ImageCache::setCacheTimeout (60 * 60 * 1000);

    // Destroyed controls leave their pending notifications in the queue until it runs, as a
    // host's message loop would run it between two openings.
    const auto cycle = [this]
    {
        open();
        editor.reset();

        // With `returnIfNoPendingMessages` set to true, the call returns false once the queue is
        // empty, which ends the loop.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    };

    // The warm-up openings let one-time allocations settle before the baseline is taken.
    for (int i = 0; i < 4; ++i)
        cycle();

    const auto before = heap();
    open();
    // The heap growth while a single editor is open, used as the yardstick.
    const auto oneEditor = heap() - before;
    editor.reset();

    for (int i = 0; i < 100; ++i)
        cycle();

    const auto kept = heap() - before;
    // A hundred openings may keep less than a quarter of one editor in total. If an editor holds 4
    // MB, under 1 MB may remain, which is under 10 KB per opening on average.
    EXPECT_LT (kept, oneEditor / 4) << kept << " bytes kept over 100 openings; one editor holds " << oneEditor;
}
