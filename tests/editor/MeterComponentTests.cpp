/*
 * Checks the meter: two orbs side by side, each a film strip child that shows the second float of
 * the pair its pointer starts. The fixture writes levels, renders the meter and reads back the
 * frame shown at each orb's centre. The right strip's colours are shifted by 100, so a right orb
 * showing the left strip, or the other way round, reads as a wrong frame. Further tests check the
 * orbs' fixed places, their own timers, clipping in a smaller meter, and 1:1 copies of the
 * embedded strips.
 */
#include <gtest/gtest.h>

#include "editor/MeterComponent.h"
#include "resources/EmbeddedResources.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

namespace
{
    // Four floats as the processor lays them out: two pairs, the second of each pair shown.
    struct MeterTest : testing::Test
    {
        // All four floats start at zero.
        float levels[4] = {};
        // The right strip's colours are offset so that a frame shown by the wrong orb tells.
        MeterComponent meter { &levels[0], &levels[2],
                               makeStrip (129, 5, 10), makeRightStrip() };

        // Room for both orbs, 55 x 110 each; the 5 x 10 synthetic frames are stretched to that
        // size, as the fill checks below show.
        MeterTest() { meter.setSize (110, 110); }

        static juce::Image makeRightStrip()
        {
            juce::Image strip (juce::Image::ARGB, 5, 129 * 10, true);
            juce::Graphics g (strip);

            for (int frame = 0; frame < 129; ++frame)
            {
                g.setColour (frameColour (frame + 100));
                g.fillRect (0, frame * 10, 5, 10);
            }

            return strip;
        }

        std::pair<int, int> framesShown()
        {
            const auto canvas = render (meter);
            // The centres of the left orb (x 0 to 54) and the right orb (x 55 to 109).
            return { frameAt (canvas, 27, 55), frameAt (canvas, 82, 55) - 100 };
        }
    };
}

TEST_F (MeterTest, EachOrbShowsTheSecondFloatOfItsPair)
{
    // The first float of each pair is set apart from the second to show it is not the one read:
    // 0.2 x 128 = 25.6, rounded up to frame 26.
    levels[0] = 0.9f; levels[1] = 0.2f;
    levels[2] = 0.0f; levels[3] = 1.0f;
    EXPECT_EQ (framesShown(), std::make_pair (26, 128));
}

TEST_F (MeterTest, LevelsMapOntoTheOrbFrames)
{
    struct Case { float level; int frame; };
    // 0.5 maps to the middle frame; 4.0 is held at the last frame and -0.3 at the first.
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 64 }, { 1.0f, 128 }, { 4.0f, 128 }, { -0.3f, 0 } };

    for (const auto& c : cases)
    {
        levels[1] = c.level;
        levels[3] = c.level;
        EXPECT_EQ (framesShown(), std::make_pair (c.frame, c.frame)) << "level " << c.level;
    }
}

TEST_F (MeterTest, OrbsSitSideBySideAtFixedPlacesAndRepaintOnTheirOwn)
{
    // The orbs keep their 110 x 110 area; the extra width and height stay empty.
    meter.setSize (200, 150);
    const auto canvas = render (meter);

    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 53, 108 }, frameColour (0)));
    EXPECT_TRUE (isFilledWith (canvas, { 56, 1, 53, 108 }, frameColour (100)));
    EXPECT_TRUE (isEmpty (canvas, { 110, 0, 90, 150 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 110, 200, 40 }));

    // Each orb repaints from its own 30 Hz timer, 1000 / 30 = 33 ms.
    for (auto* orb : meter.getChildren())
    {
        auto* strip = dynamic_cast<FilmStripComponent*> (orb);
        ASSERT_NE (strip, nullptr);
        EXPECT_TRUE (strip->isVisible());
        EXPECT_TRUE (strip->isTimerRunning());
        EXPECT_EQ (strip->getTimerInterval(), 1000 / 30);
    }

    EXPECT_EQ (meter.getNumChildComponents(), 2);
}

TEST_F (MeterTest, SmallerMeterClipsItsOrbs)
{
    // 60 x 50 leaves the left orb 50 rows and the right orb 5 columns, from x 55; x 57 falls in
    // those.
    meter.setSize (60, 50);
    const auto canvas = render (meter);
    EXPECT_EQ (canvas.getWidth(), 60);
    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 53, 49 }, frameColour (0)));
    EXPECT_EQ (frameAt (canvas, 57, 25) - 100, 0);
}

TEST (MeterComponent, DrawsTheEmbeddedOrbStripsFrameForFrame)
{
    float levels[4] = { 0.0f, 0.2f, 0.0f, 1.0f };
    MeterComponent meter (&levels[0], &levels[2]);
    meter.setSize (110, 110);
    const auto canvas = render (meter);

    const auto left = juce::ImageCache::getFromMemory (EmbeddedResources::green_orb_55x110_129_framesL_png,
                                                       EmbeddedResources::green_orb_55x110_129_framesL_pngSize);
    const auto right = juce::ImageCache::getFromMemory (EmbeddedResources::green_orb_55x110_129_framesR_png,
                                                        EmbeddedResources::green_orb_55x110_129_framesR_pngSize);
    // 14190 = 129 frames x 110 rows.
    ASSERT_EQ (left.getBounds(), juce::Rectangle<int> (0, 0, 55, 14190));
    ASSERT_EQ (right.getBounds(), juce::Rectangle<int> (0, 0, 55, 14190));

    bool same = true;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 55; ++x)
            same = same && canvas.getPixelAt (x, y) == left.getPixelAt (x, 26 * 110 + y)
                        && canvas.getPixelAt (55 + x, y) == right.getPixelAt (x, 128 * 110 + y);

    EXPECT_TRUE (same);
}
