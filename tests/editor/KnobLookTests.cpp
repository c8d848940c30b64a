/*
 * Checks five looks that draw a rotary slider by copying one square frame from a vertical film
 * strip. A synthetic strip gives every frame its own colour, so the frame drawn can be read back
 * from the centre pixel of the rendered knob. The tests trace values to frames for linear, stepped
 * and skewed mappings, and check that the look follows the slider's current range but ignores its
 * skew, copies the frame unscaled to the origin, draws nothing from an undecodable strip, and,
 * built by default, draws the embedded strips.
 */
#include <gtest/gtest.h>

#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel4.h"
#include "resources/EmbeddedResources.h"
#include "tests/editor/WidgetFixtures.h"

#include <memory>

using namespace WidgetFixtures;

namespace
{
    // Passed to Slider::setRange as is; an interval of 0 makes the range continuous.
    struct Range { double minimum, maximum, interval; };

    // Paints a rotary knob of the given size with the look and returns the canvas.
    juce::Image paintKnob (juce::LookAndFeel& look, Range range, double value, int size)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&look);
        knob.setRange (range.minimum, range.maximum, range.interval);
        knob.setValue (value, juce::dontSendNotification);
        knob.setSize (size, size);

        auto canvas = render (knob);
        // The look is detached before the slider is destroyed, so no component is left referring
        // to it.
        knob.setLookAndFeel (nullptr);
        return canvas;
    }

    template <typename Look>
    struct KnobWithSyntheticStrip
    {
        // The strip holds numFrames frames, each frameSize square.
        explicit KnobWithSyntheticStrip (int numFrames)
            : look (makeStrip (numFrames, Look::frameSize, Look::frameSize)) {}

        int frameDrawnFor (Range range, double value)
        {
            const auto canvas = paintKnob (look, range, value, Look::frameSize);
            // Read at the centre of the frame, away from any edge.
            return frameAt (canvas, Look::frameSize / 2, Look::frameSize / 2);
        }

        Look look;
    };

    struct Case { double value; int frame; };

    template <typename Look>
    void expectFrames (int numFrames, Range range, std::initializer_list<Case> cases)
    {
        KnobWithSyntheticStrip<Look> knob (numFrames);

        for (const auto& c : cases)
            EXPECT_EQ (knob.frameDrawnFor (range, c.value), c.frame) << "value " << c.value;
    }
}

// On 0 to 24, 0.1 gives 0.1 / 24 x 128 = 0.53, rounded up to 1; 12 is exactly 64 and 23.9 gives
// 127.47, up to 128. On -10 to 10, 0.001 gives 0.50005 x 128 = 64.006, up to 65.
TEST (KnobLooks, FrameIsTheLinearProportionTimesLastFrameRoundedUp)
{
    // Drive: 0 to 24 in steps of 0.1.
    expectFrames<CustomLookAndFeel> (129, { 0.0, 24.0, 0.1 },
                                     { { 0.0, 0 }, { 0.1, 1 }, { 12.0, 64 }, { 23.9, 128 }, { 24.0, 128 } });

    // The equaliser gains: -10 to 10.
    expectFrames<CustomLookAndFeel2b> (129, { -10.0, 10.0, 0.001 },
                                       { { -10.0, 0 }, { 0.0, 64 }, { 0.001, 65 }, { 10.0, 128 } });
}

// With one frame per step, (value - minimum) / (maximum - minimum) x last frame is a whole number,
// so rounding up leaves it unchanged.
TEST (KnobLooks, SteppedKnobsShowOneFramePerStep)
{
    // Ratio: 1 to 5 in whole steps over 5 frames.
    expectFrames<CustomLookAndFeel3> (5, { 1.0, 5.0, 1.0 },
                                      { { 1.0, 0 }, { 2.0, 1 }, { 3.0, 2 }, { 4.0, 3 }, { 5.0, 4 } });

    // Attack and release: 1 to 6 in whole steps over 6 frames.
    expectFrames<CustomLookAndFeel4> (6, { 1.0, 6.0, 1.0 },
                                      { { 1.0, 0 }, { 2.0, 1 }, { 3.0, 2 }, { 4.0, 3 }, { 5.0, 4 }, { 6.0, 5 } });
}

// The low end is compressed: the 16 dB from -80.9 to -64.6 all share frame 1, while the top 10 dB
// cover frames 92 to 128.
TEST (KnobLooks, OutputGainIsSkewedSoMinusNinePointSevenSitsAtTheMiddle)
{
    const Range outputGain { -81.0, 10.0, 0.1 };

    expectFrames<CustomLookAndFeel2> (129, outputGain, {
        { -81.0, 0 },
        { -80.9, 1 },
        { -64.6, 1 },
        { -64.5, 2 },
        { -60.0, 2 },
        { -40.0, 14 },
        { -20.0, 42 },
        { -10.0, 64 },
        { -9.8, 64 },
        { -9.7, 65 },      // 64.000001: the exponent is taken in single precision
        { 0.0, 92 },
        { 10.0, 128 },
    });
}

TEST (KnobLooks, OutputGainFollowsTheSlidersCurrentRange)
{
    // On -20 to 0, -9.7 lies at a = 0.515; the exponent is recomputed from that range.
    KnobWithSyntheticStrip<CustomLookAndFeel2> knob (129);
    // A hundredth lower, -9.71, lands on 64: the boundary sits at the same place within the range
    // as on -81 to 10.
    EXPECT_EQ (knob.frameDrawnFor ({ -20.0, 0.0, 0.0 }, -9.7), 65);
    EXPECT_EQ (knob.frameDrawnFor ({ -20.0, 0.0, 0.0 }, -9.71), 64);
}

TEST (KnobLooks, IgnoreTheSlidersSkew)
{
    KnobWithSyntheticStrip<CustomLookAndFeel> knob (129);

    juce::Slider knobWithSkew (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knobWithSkew.setLookAndFeel (&knob.look);
    knobWithSkew.setRange (0.0, 24.0, 0.1);
    // With its mid point at 3 the slider would place 12 far past the middle; frame 64 is 12 / 24
    // of the way, so the look uses the plain proportion.
    knobWithSkew.setSkewFactorFromMidPoint (3.0);
    knobWithSkew.setValue (12.0, juce::dontSendNotification);
    knobWithSkew.setSize (100, 100);

    EXPECT_EQ (frameAt (render (knobWithSkew), 50, 50), 64);
    knobWithSkew.setLookAndFeel (nullptr);
}

TEST (KnobLooks, FrameIsCopiedAtItsOwnSizeToTheOrigin)
{
    KnobWithSyntheticStrip<CustomLookAndFeel> knob (129);
    // Value 24 is the top of the range, so frame 128; the knob is 200 square and the frame 100.
    const auto canvas = paintKnob (knob.look, { 0.0, 24.0, 0.1 }, 24.0, 200);

    EXPECT_TRUE (isFilledWith (canvas, { 0, 0, 100, 100 }, frameColour (128)));
    EXPECT_TRUE (isEmpty (canvas, { 100, 0, 100, 200 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 100, 100, 100 }));
}

TEST (KnobLooks, UndecodableStripDrawsNothing)
{
    // Plain text, so decoding yields an invalid image.
    const char garbage[] = "not an image at all";
    const auto failed = juce::ImageCache::getFromMemory (garbage, (int) sizeof (garbage));
    ASSERT_FALSE (failed.isValid());

    std::unique_ptr<juce::LookAndFeel> looks[] = {
        std::make_unique<CustomLookAndFeel> (failed),
        std::make_unique<CustomLookAndFeel2> (failed),
        std::make_unique<CustomLookAndFeel2b> (failed),
        std::make_unique<CustomLookAndFeel3> (failed),
        std::make_unique<CustomLookAndFeel4> (failed),
    };

    for (auto& look : looks)
    {
        // Every look gets the same range and value; the check is only that nothing is drawn.
        const auto canvas = paintKnob (*look, { -81.0, 10.0, 0.1 }, -9.7, 167);
        EXPECT_TRUE (isEmpty (canvas, canvas.getBounds()));
    }
}

namespace
{
    // The default constructors draw from the embedded strips: frame k of the knob is a 1:1
    // copy of frame k of the decoded resource.
    template <typename Look>
    void expectEmbeddedFrame (const char* data, int size, Range range, double value, int frame)
    {
        // Decoded from the same embedded bytes that the default constructor uses.
        const auto strip = juce::ImageCache::getFromMemory (data, size);
        ASSERT_TRUE (strip.isValid());

        Look look;
        const auto canvas = paintKnob (look, range, value, Look::frameSize);
        // Frame k starts at row k x frameSize of the strip.
        const auto expected = strip.getClippedImage ({ 0, frame * Look::frameSize, Look::frameSize, Look::frameSize });

        bool same = true;
        // Stops at the first pixel that differs.
        for (int y = 0; y < Look::frameSize && same; ++y)
            for (int x = 0; x < Look::frameSize && same; ++x)
                same = canvas.getPixelAt (x, y) == expected.getPixelAt (x, y);

        EXPECT_TRUE (same) << "frame " << frame;
    }
}

TEST (KnobLooks, DefaultLooksDrawTheEmbeddedStrips)
{
    using namespace EmbeddedResources;

    // The frames follow the mappings above: 12 on 0 to 24 is 64, -9.7 on the output range is 65,
    // 10 is the top of -10 to 10, and 4 and 6 are the fourth and sixth whole steps.
    expectEmbeddedFrame<CustomLookAndFeel> (Vorlund_secondary_knob_100x100_129_frames_png,
                                            Vorlund_secondary_knob_100x100_129_frames_pngSize,
                                            { 0.0, 24.0, 0.1 }, 12.0, 64);
    expectEmbeddedFrame<CustomLookAndFeel2> (Vorlund_secondary_knob_100x100_129_frames_png,
                                             Vorlund_secondary_knob_100x100_129_frames_pngSize,
                                             { -81.0, 10.0, 0.1 }, -9.7, 65);
    expectEmbeddedFrame<CustomLookAndFeel2b> (Vorlund_main_knob_167x167_129_frames_png,
                                              Vorlund_main_knob_167x167_129_frames_pngSize,
                                              { -10.0, 10.0, 0.001 }, 10.0, 128);
    expectEmbeddedFrame<CustomLookAndFeel3> (Vorlund_secondary_knob_100x100_5_frames_png,
                                             Vorlund_secondary_knob_100x100_5_frames_pngSize,
                                             { 1.0, 5.0, 1.0 }, 4.0, 3);
    expectEmbeddedFrame<CustomLookAndFeel4> (Vorlund_main_knob_167x167_6_frames_png,
                                             Vorlund_main_knob_167x167_6_frames_pngSize,
                                             { 1.0, 6.0, 1.0 }, 6.0, 5);
}
