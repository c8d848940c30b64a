/*
 * Checks CustomLookAndFeelTT's tooltip placement and painting by calling getTooltipBounds and
 * drawTooltip directly. Expected sizes come from font metrics: tipMeasuring builds a tip of a
 * chosen pixel width, and layoutHeightOf gives the wrapped height. The painting tests render into
 * software images and read pixels back.
 */
#include <gtest/gtest.h>

#include "editor/CustomLookAndFeelTT.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

namespace
{
    // Both helpers measure in this font, so every expected width and wrapped height below is in
    // its metrics.
    const juce::Font measuringFont (16.0f);

    // A tip that measures exactly the given width in the measuring font, made of two runs of
    // letters; the default typeface differs between machines, so it is searched for.
    juce::String tipMeasuring (int width)
    {
        const juce::String letters ("ilmnoetaMWx.");

        // Tries each pair of the twelve letters with 0 to 59 of each, and returns the first string
        // whose rounded width matches. A width of 0 matches the empty string first, which callers
        // treat as not found.
        for (auto first : letters)
            for (auto second : letters)
                for (int a = 0; a < 60; ++a)
                    for (int b = 0; b < 60; ++b)
                    {
                        const auto tip = juce::String::repeatedString (juce::String::charToString (first), a)
                                       + juce::String::repeatedString (juce::String::charToString (second), b);

                        if (measuringFont.getStringWidth (tip) == width)
                            return tip;
                    }

        return {};
    }

    // Height of the tip word-wrapped into 255 px with balanced line lengths and no extra spacing,
    // truncated to whole pixels. The tests expect the box height to be this plus 20.
    int layoutHeightOf (const juce::String& tip)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::centredLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setLineSpacing (0.0f);
        text.append (tip, measuringFont, juce::Colours::white);

        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (text, 255.0f);
        return (int) layout.getHeight();
    }
}

// With the mouse at (400, 300), the box sits at (350, 350), is 36 high and is the measured width
// plus 20 wide: 100 px of text gives 120, and 254 gives 274.
TEST (TooltipLook, ShortTipsGetOneLineBelowAndLeftOfTheMouse)
{
    CustomLookAndFeelTT look;
    const juce::Point<int> mouse (400, 300);
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);

    struct Case { int measured; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { 100, { 350, 350, 120, 36 } },
        { 254, { 350, 350, 274, 36 } },
    };

    for (const auto& c : cases)
    {
        const auto tip = tipMeasuring (c.measured);
        ASSERT_TRUE (tip.isNotEmpty()) << "no tip of " << c.measured << " px found";
        EXPECT_EQ (look.getTooltipBounds (tip, mouse, screen), c.bounds) << c.measured << " px";
    }
}

// One pixel past the widest single-line case, the box becomes 275 wide and takes its height from
// the wrapped layout plus 20. An empty screen rectangle is passed here.
TEST (TooltipLook, TipsFromTwoHundredFiftyFivePixelsAreLaidOutOnLines)
{
    CustomLookAndFeelTT look;
    const juce::Point<int> mouse (400, 300);

    const auto exactlyAtTheLimit = tipMeasuring (255);
    ASSERT_TRUE (exactlyAtTheLimit.isNotEmpty());
    const auto atTheLimit = look.getTooltipBounds (exactlyAtTheLimit, mouse, {});
    EXPECT_EQ (atTheLimit.getPosition(), juce::Point<int> (350, 350));
    EXPECT_EQ (atTheLimit.getWidth(), 275);
    EXPECT_EQ (atTheLimit.getHeight(), layoutHeightOf (exactlyAtTheLimit) + 20);

    // A few wrapped lines: the box grows with the layout.
    const juce::String threeLines ("The compressor steps through its ratios one click at a time, "
                                   "and the release follows the programme rather than a fixed time "
                                   "so that the bus keeps breathing");
    const int threeLinesHeight = layoutHeightOf (threeLines);
    // Keeps the layout between the single-line height and the cap, so this case checks the plain
    // layout-plus-20 rule rather than either limit.
    ASSERT_GT (threeLinesHeight, 36);
    ASSERT_LT (threeLinesHeight, 180);
    EXPECT_EQ (look.getTooltipBounds (threeLines, mouse, {}), juce::Rectangle<int> (350, 350, 275, threeLinesHeight + 20));

    // A very long tip stops growing at 180 px of text, 200 in all.
    const auto novel = juce::String::repeatedString ("tape hiss and warm saturation ", 40);
    ASSERT_GT (layoutHeightOf (novel), 180);
    EXPECT_EQ (look.getTooltipBounds (novel, mouse, {}), juce::Rectangle<int> (350, 350, 275, 200));
}

TEST (TooltipLook, IsNotKeptInsideTheScreen)
{
    CustomLookAndFeelTT look;
    const juce::Rectangle<int> screen (0, 0, 800, 600);
    // From the mouse at (790, 590), the box goes to (740, 640) and reaches 860 by 676, past the
    // 800 by 600 screen, and is not moved back.
    const auto bounds = look.getTooltipBounds (tipMeasuring (100), { 790, 590 }, screen);
    EXPECT_EQ (bounds, juce::Rectangle<int> (740, 640, 120, 36));
}

TEST (TooltipLook, DrawsADarkTranslucentBoxWithAFaintOutlineAndWhiteText)
{
    CustomLookAndFeelTT look;
    juce::Image canvas (juce::Image::ARGB, 120, 36, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        look.drawTooltip (g, {}, 120, 36);
    }

    const auto inside = canvas.getPixelAt (60, 18);
    EXPECT_EQ (inside.getAlpha(), 0xe6);
    EXPECT_EQ (inside.getRed(), 0);

    // The outline runs along the edge, brighter than the fill, and leaves the second row alone.
    EXPECT_GT (canvas.getPixelAt (60, 0).getRed(), 0);
    // Exact equality with the centre shows the outline is a single pixel deep along the top.
    EXPECT_EQ (canvas.getPixelAt (60, 1), inside);
    // The left edge at mid-height matches the top edge within 2 levels of red, so the left side
    // carries the same outline.
    EXPECT_NEAR (canvas.getPixelAt (0, 18).getRed(), canvas.getPixelAt (60, 0).getRed(), 2);
}

TEST (TooltipLook, TextStaysOnOneLineInsideTheMargins)
{
    CustomLookAndFeelTT look;
    const auto tip = juce::String::repeatedString ("tape hiss and warm saturation ", 4);
    juce::Image canvas (juce::Image::ARGB, 275, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        look.drawTooltip (g, tip, 275, 100);
    }

    const auto fill = canvas.getPixelAt (137, 10);
    int topInk = 100, bottomInk = -1, leftInk = 275, rightInk = -1;

    // Skips two pixels at each edge so the outline is not counted. Ink is any pixel whose red
    // exceeds the fill's by more than 40.
    for (int y = 2; y < 98; ++y)
        for (int x = 2; x < 273; ++x)
            if (canvas.getPixelAt (x, y).getRed() > fill.getRed() + 40)
            {
                topInk = juce::jmin (topInk, y);
                bottomInk = juce::jmax (bottomInk, y);
                leftInk = juce::jmin (leftInk, x);
                rightInk = juce::jmax (rightInk, x);
            }

    // One line of height 18 centred in the box, between x 5 and 270.
    EXPECT_GE (topInk, 50 - 11);
    EXPECT_LE (bottomInk, 50 + 11);
    EXPECT_GE (leftInk, 5);
    EXPECT_LE (rightInk, 270);
    EXPECT_GT (rightInk, 200);
}
