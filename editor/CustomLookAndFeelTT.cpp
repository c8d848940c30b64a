/*
 * Sizes and draws tooltips. getTooltipBounds measures the text at one font height to choose a
 * one-line or wrapped box, and drawTooltip fills that box and fits the text in at a larger height.
 */
#include "editor/CustomLookAndFeelTT.h"

juce::Rectangle<int> CustomLookAndFeelTT::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> /*parentArea*/)
{
    const juce::Font font (measureFontHeight);
    const int textWidth = font.getStringWidth (tipText);

    int width = 0;
    int height = 0;

    // Short tips get a box of text width plus 20 by font height plus 20; for example, text
    // measuring 100 gives a box 120 wide.
    if (textWidth < singleLineLimit)
    {
        width = textWidth + padding;
        height = (int) (font.getHeight() + (float) padding);
    }
    else
    {
        juce::AttributedString layoutText;
        layoutText.setJustification (juce::Justification::centredLeft);
        layoutText.setWordWrap (juce::AttributedString::byWord);
        layoutText.setLineSpacing (0.0f);
        layoutText.append (tipText, font, juce::Colours::white);

        juce::TextLayout layout;
        // Longer tips are wrapped into balanced lines no wider than 255, giving a box 275 wide
        // whose height is capped at 180 plus padding.
        layout.createLayoutWithBalancedLineLengths (layoutText, (float) singleLineLimit);

        width = singleLineLimit + padding;
        height = juce::jmin ((int) layout.getHeight(), maxLayoutHeight) + padding;
    }

    // Not kept inside the parent area: near a screen edge the tip may reach past it.
    return { screenPos.x - offsetLeft, screenPos.y + offsetDown, width, height };
}

void CustomLookAndFeelTT::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colours::black.withAlpha (0.9f));

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), 5.0f, 1.0f);

    // Drawn larger than it was measured, on one line: drawFittedText squeezes it to fit.
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (drawFontHeight));
    // The text is inset 5 px at the sides and 2 px at top and bottom, and kept to one line.
    g.drawFittedText (text, 5, 2, width - 10, height - 4, juce::Justification::centredLeft, 1);
}
