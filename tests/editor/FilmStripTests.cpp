/*
 * Tests three film-strip drawers on strips built by `WidgetFixtures`, where each frame has its own
 * colour and `frameAt` reads the frame index back from a pixel. `FilmStripComponent` reads a float
 * through a pointer, scaled by an opacity, and repaints on a timer. `FilmStripDisplay` follows its
 * `Value`. `FilmStripImage` draws a chosen frame, or the frame at a proportion, into a given area.
 * In each, the frame comes from rounding the frame count times the value, limited to the first and
 * last frames.
 */
#include <gtest/gtest.h>

#include "editor/FilmStripComponent.h"
#include "editor/FilmStripDisplay.h"
#include "editor/FilmStripImage.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

namespace
{
    // A 129-frame strip of 4 x 4 frames shown in a 20 x 12 component: the frame is stretched,
    // so its colour is read in the middle of the component.
    struct FilmStripComponentTest : testing::Test
    {
        // The component reads this float through the pointer each time it paints, so tests change
        // it before rendering.
        float watched = 0.0f;
        // The second argument is the opacity applied to the drawn frame.
        FilmStripComponent strip { &watched, 1.0f };

        FilmStripComponentTest() { strip.setSize (20, 12); }

        int frameShownFor (float value)
        {
            watched = value;
            // Sampled at the middle of the 20 x 12 component.
            return frameAt (render (strip), 10, 6);
        }
    };
}

TEST_F (FilmStripComponentTest, DrawsNothingAndStaysIdleUntilItHasAStrip)
{
    watched = 0.5f;
    EXPECT_FALSE (strip.isTimerRunning());
    EXPECT_TRUE (isEmpty (render (strip), strip.getLocalBounds()));
}

TEST_F (FilmStripComponentTest, RepaintsThirtyTimesASecondOnceGivenAStrip)
{
    strip.setImage (makeStrip (129, 4, 4), 129);
    EXPECT_TRUE (strip.isTimerRunning());
    // The interval is 1000 / 30 in integer milliseconds, that is 33.
    EXPECT_EQ (strip.getTimerInterval(), 1000 / 30);

    // A second strip replaces the first and keeps the timer going.
    strip.setImage (makeStrip (3, 4, 4), 3);
    EXPECT_TRUE (strip.isTimerRunning());
    watched = 1.0f;
    // 3 x 1.0 = 3, which is past the last frame, so frame 2 is shown.
    EXPECT_EQ (frameAt (render (strip), 10, 6), 2);
}

TEST_F (FilmStripComponentTest, ShowsFrameRoundedFromNTimesValue)
{
    strip.setImage (makeStrip (129, 4, 4), 129);

    struct Case { float value; int frame; };
    // Each frame is 129 x value rounded and limited to 0..128. For example, 1.7 gives 219.3,
    // limited to 128; -0.2 gives 0; 0.6/129 gives 0.6, which rounds to 1.
    const Case cases[] = {
        { 0.0f, 0 },
        { 0.5f, 64 },              // 64.5 goes to the even neighbour
        { 1.0f, 128 },
        { 1.7f, 128 },
        { -0.2f, 0 },
        { 2.5f / 129.0f, 2 },      // the product is exactly 2.5 in single precision
        { 3.5f / 129.0f, 4 },
        { 0.6f / 129.0f, 1 },
        { 127.6f / 129.0f, 128 },
        { 127.4f / 129.0f, 127 },
    };

    // The half cases only tell if the products really are halves in single precision.
    ASSERT_EQ (129.0f * (2.5f / 129.0f), 2.5f);
    ASSERT_EQ (129.0f * (3.5f / 129.0f), 3.5f);

    for (const auto& c : cases)
        EXPECT_EQ (frameShownFor (c.value), c.frame) << "value " << c.value;
}

TEST_F (FilmStripComponentTest, StretchesTheFrameOverTheWholeComponent)
{
    strip.setImage (makeStrip (3, 2, 2), 3);
    // The component's 20 x 12 area shows a 2 x 2 frame.
    watched = 1.0f / 3.0f;   // product 1: the middle frame

    const auto canvas = render (strip);
    // The area inset by 2 pixels must be exactly frame 1's colour. The pixels near the corners
    // only need to read as frame 1.
    const juce::Rectangle<int> inner (2, 2, 16, 8);
    EXPECT_TRUE (isFilledWith (canvas, inner, frameColour (1)));
    EXPECT_EQ (frameAt (canvas, 1, 1), 1);
    EXPECT_EQ (frameAt (canvas, 18, 10), 1);
}

TEST_F (FilmStripComponentTest, NeverShowsLeftoverRowsBelowTheLastFrame)
{
    // 3 frames in 14 rows: frame height 4, two rows of blue left over.
    strip.setImage (makeStrip (3, 4, 4, 2), 3);
    // 3 x 5 = 15, limited to frame 2, the frame just above the leftover rows.
    watched = 5.0f;

    const auto canvas = render (strip);
    EXPECT_TRUE (isFilledWith (canvas, { 2, 2, 16, 8 }, frameColour (2)));
}

TEST_F (FilmStripComponentTest, MoreFramesThanRowsDrawsNothing)
{
    // The image holds one 4 x 4 frame but five frames are claimed, more than it has rows.
    strip.setImage (makeStrip (1, 4, 4), 5);
    watched = 0.0f;
    EXPECT_TRUE (isEmpty (render (strip), strip.getLocalBounds()));
}

TEST_F (FilmStripComponentTest, NullImageDrawsNothing)
{
    strip.setImage ({}, 129);
    EXPECT_TRUE (isEmpty (render (strip), strip.getLocalBounds()));
}

TEST (FilmStripComponentOpacity, HalfOpacityHalvesTheFramesAlpha)
{
    float watched = 0.0f;
    // Opacity 0.5 should give an alpha near 128 out of 255, within 1 either way.
    FilmStripComponent strip (&watched, 0.5f);
    strip.setSize (4, 4);
    strip.setImage (makeStrip (2, 4, 4), 2);

    const auto pixel = render (strip).getPixelAt (2, 2);
    EXPECT_NEAR (pixel.getAlpha(), 128, 1);
}

TEST (FilmStripDisplay, ShowsTheTopFrameUntilItsValueIsSetThenFollowsIt)
{
    FilmStripDisplay display (makeStrip (129, 4, 4), 129);
    display.setSize (8, 8);
    // Before its value is set, the display shows frame 0.
    EXPECT_EQ (frameAt (render (display), 4, 4), 0);

    display.getValueObject() = 0.5f;
    EXPECT_EQ (frameAt (render (display), 4, 4), 64);

    display.getValueObject() = 3.0f;   // past the range: limited to 1, the last frame
    EXPECT_EQ (frameAt (render (display), 4, 4), 128);
}

TEST (FilmStripDisplay, DrawsNothingWithoutFrames)
{
    // A frame count of zero draws nothing, even though the image holds three frames.
    FilmStripDisplay display (makeStrip (3, 4, 4), 0);
    display.setSize (8, 8);
    EXPECT_TRUE (isEmpty (render (display), display.getLocalBounds()));
}

TEST (FilmStripImage, DrawsTheChosenFrameIntoTheArea)
{
    FilmStripImage strip;
    strip.setImage (makeStrip (5, 2, 2), 5);
    // `getNumFrames` gives back the count passed to `setImage`.
    EXPECT_EQ (strip.getNumFrames(), 5);

    juce::Image canvas (juce::Image::ARGB, 30, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        strip.drawFrame (3, g, { 0, 0, 10, 10 });
        strip.drawAtProportion (0.5f, g, { 10, 0, 10, 10 });   // 2.5 -> frame 2
        strip.drawAtProportion (9.0f, g, { 20, 0, 10, 10 });   // limited to frame 4
    }

    // Each 10 x 10 area is read at its centre: frame 3 was drawn directly, 0.5 x 5 = 2.5 rounds to
    // frame 2, and 9 x 5 is limited to frame 4.
    EXPECT_EQ (frameAt (canvas, 5, 5), 3);
    EXPECT_EQ (frameAt (canvas, 15, 5), 2);
    EXPECT_EQ (frameAt (canvas, 25, 5), 4);
}

TEST (FilmStripImage, DrawsNothingWithoutStripOrForFramesOutsideIt)
{
    juce::Image canvas (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);

    FilmStripImage empty;
    empty.drawFrame (0, g, canvas.getBounds());
    empty.drawAtProportion (0.5f, g, canvas.getBounds());

    FilmStripImage strip;
    strip.setImage (makeStrip (5, 2, 2), 5);
    // Valid frames are 0 to 4, so 5, -1 and the largest int each draw nothing.
    strip.drawFrame (5, g, canvas.getBounds());
    strip.drawFrame (-1, g, canvas.getBounds());
    strip.drawFrame (std::numeric_limits<int>::max(), g, canvas.getBounds());

    EXPECT_TRUE (isEmpty (canvas, canvas.getBounds()));
}
