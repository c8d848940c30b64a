#include <gtest/gtest.h>

#include "editor/PresetLookAndFeel.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

namespace
{
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    bool hasInk (const juce::Image& canvas)
    {
        return ! isEmpty (canvas, canvas.getBounds());
    }

    juce::Image blankCanvas (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    // Every field has a default, so that an item can name only what sets it apart.
    struct Item
    {
        juce::String text {};
        bool isActive = true, isHighlighted = false, isTicked = false, hasSubMenu = false;
        juce::String shortcut {};
    };

    struct PresetLookTest : testing::Test
    {
        PresetLookAndFeel look;

        juce::Image drawItem (int width, int height, const Item& item)
        {
            auto canvas = blankCanvas (width, height);
            juce::Graphics g (canvas);
            look.drawPopupMenuItem (g, { 0, 0, width, height }, false, item.isActive, item.isHighlighted, item.isTicked,
                                    item.hasSubMenu, item.text, item.shortcut, nullptr, nullptr);
            return canvas;
        }
    };
}

TEST_F (PresetLookTest, SetsTheBoxAndPopupColours)
{
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff3e4042u);
}

TEST_F (PresetLookTest, BoxShowsNoBackgroundOrOutline)
{
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (245, 30);
    const auto canvas = render (box);
    box.setLookAndFeel (nullptr);

    // Only the drop-down arrow at the right shows; the rest is the panel behind.
    EXPECT_TRUE (isEmpty (canvas, { 0, 0, 200, 30 }));
    EXPECT_TRUE (hasInk (canvas));
}

TEST_F (PresetLookTest, BoxTextUsesTheEmbeddedFontAtFourteenWhateverTheBoxHeight)
{
    const auto embedded = look.getEmbeddedFont();
    EXPECT_EQ (embedded.getTypefaceName(), "Vogie");

    for (const int height : { 21, 30, 60 })
    {
        juce::ComboBox box;
        box.setSize (100, height);
        const auto font = look.getComboBoxFont (box);
        EXPECT_EQ (font.getTypefaceName(), "Vogie");
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    }
}

TEST_F (PresetLookTest, PopupBackgroundIsOpaqueBlackToTheCorners)
{
    auto canvas = blankCanvas (30, 12);
    {
        juce::Graphics g (canvas);
        look.drawPopupMenuBackground (g, 30, 12);
    }

    // Every pixel is covered, corners included; the path rasteriser leaves the rightmost
    // column a hair short of full alpha, which a plain rectangle fill would not.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const auto pixel = canvas.getPixelAt (x, y);
            EXPECT_GE (pixel.getAlpha(), 250) << x << ", " << y;
            EXPECT_EQ (pixel.getRed() + pixel.getGreen() + pixel.getBlue(), 0) << x << ", " << y;
        }
}

TEST_F (PresetLookTest, HighlightFillsTheItemInsetByOnePixel)
{
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);
    const auto canvas = drawItem (200, 24, { .isHighlighted = true });

    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 198, 22 }, juce::Colours::red));
    EXPECT_TRUE (isEmpty (canvas, { 0, 0, 200, 1 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 23, 200, 1 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 0, 1, 24 }));
    EXPECT_TRUE (isEmpty (canvas, { 199, 0, 1, 24 }));
}

TEST_F (PresetLookTest, ItemGeometryFollowsTheAreaSize)
{
    // The same item drawn by hand at the places the item's area gives: the tick fitted into the
    // icon column less a fifth on each side, the text from the column's right edge in antique
    // white, the embedded font capped at the row height / 1.3, the shortcut at the right.
    struct Case
    {
        int width, height;
        juce::Rectangle<float> tickArea;
        juce::Rectangle<int> textArea;
        float fontHeight;
    };

    const Case cases[] = {
        { 200, 24, { 9.4f, 1.0f, 10.2f, 22.0f }, { 23, 1, 168, 22 }, 14.0f },
        { 60, 16, { 6.2f, 1.0f, 6.6f, 14.0f }, { 15, 1, 38, 14 }, 14.0f / 1.3f },
    };

    for (const auto& c : cases)
    {
        const auto drawn = drawItem (c.width, c.height, { .text = "Tape", .isTicked = true, .shortcut = "S" });

        auto expected = blankCanvas (c.width, c.height);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::antiquewhite);

            const auto tick = look.getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (c.tickArea, true));

            const auto font = look.getEmbeddedFont().withHeight (c.fontHeight);
            g.setFont (font);
            g.drawFittedText ("Tape", c.textArea, juce::Justification::centredLeft, 1);

            g.setFont (font.withHeight (c.fontHeight * 0.75f).withHorizontalScale (0.95f));
            g.drawText ("S", c.textArea, juce::Justification::centredRight, true);
        }

        EXPECT_TRUE (sameImages (drawn, expected)) << c.width << " x " << c.height;
    }
}

TEST_F (PresetLookTest, SubMenuArrowSitsAtTheRightOfTheText)
{
    const auto drawn = drawItem (200, 24, { .hasSubMenu = true });

    // arrowH = 0.6 x the ascent of the popup font (height 17), taken from the right of the
    // area inset to x 6 .. 194.
    const float arrowH = 0.6f * look.getPopupMenuFont().getAscent();
    const float x = (float) (194 - (int) arrowH);
    const float y = 12.0f;

    auto expected = blankCanvas (200, 24);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colours::antiquewhite);
        juce::Path arrow;
        arrow.startNewSubPath (x, y - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, y);
        arrow.lineTo (x, y + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    EXPECT_TRUE (sameImages (drawn, expected));
}

TEST_F (PresetLookTest, DisabledItemsLookLikeEnabledOnesAndTakeNoHighlight)
{
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);
    const auto enabled = drawItem (200, 24, { .text = "Warm Bus" });

    Item disabled { .text = "Warm Bus", .isActive = false };
    EXPECT_TRUE (sameImages (drawItem (200, 24, disabled), enabled));

    disabled.isHighlighted = true;
    EXPECT_TRUE (sameImages (drawItem (200, 24, disabled), enabled));

    // The text is antique white whatever colour the menu suggests.
    const auto suggested = juce::Colours::green;
    auto canvas = blankCanvas (200, 24);
    {
        juce::Graphics g (canvas);
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, false, false, "Warm Bus", {}, nullptr, &suggested);
    }
    EXPECT_TRUE (sameImages (canvas, enabled));
}

TEST_F (PresetLookTest, SeparatorIsOneRowInTheContextsColour)
{
    auto canvas = blankCanvas (200, 9);
    {
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::red);
        look.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    // 5 px in from each side; roundToInt (9 x 0.5 - 0.5) = 4 rows down.
    EXPECT_TRUE (isFilledWith (canvas, { 5, 4, 190, 1 }, juce::Colours::red));
    EXPECT_TRUE (isEmpty (canvas, { 0, 0, 200, 4 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 5, 200, 4 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 4, 5, 1 }));
    EXPECT_TRUE (isEmpty (canvas, { 195, 4, 5, 1 }));
}
