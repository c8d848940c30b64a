/*
 * Gives the preset and oversampling boxes a transparent body and draws their popup menus by hand.
 * The constructor sets the box colours and builds the embedded typeface once, and getEmbeddedFont
 * turns it into a height-14 font for both the box text and each menu item. Each menu item is laid
 * out left to right inside its row: a fixed icon column sized from the font, then the label, with
 * a submenu arrow and shortcut text taken from the right.
 */
#include "editor/PresetLookAndFeel.h"

#include "resources/EmbeddedResources.h"

PresetLookAndFeel::PresetLookAndFeel()
{
    // Alpha zero in both colours, so the box paints nothing behind its text and the panel image
    // shows through.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000u));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000u));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (popupBackgroundArgb));

    // Built once here, and null if the platform cannot load the data, a case getEmbeddedFont
    // handles.
    embeddedTypeface = juce::Typeface::createSystemTypefaceFor (EmbeddedResources::VogieSemiBoldExpanded_ttf,
                                                                (size_t) EmbeddedResources::VogieSemiBoldExpanded_ttfSize);
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::getEmbeddedFont() const
{
    // A platform that cannot make a typeface from memory gets the default one rather than none.
    if (embeddedTypeface == nullptr)
        return juce::Font (fontHeight);

    return juce::Font (embeddedTypeface).withHeight (fontHeight).withHorizontalScale (1.0f);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // The same size in every box, whatever its height.
    return getEmbeddedFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Black rather than the popup background colour: that colour stays for JUCE's own uses.
    g.setColour (juce::Colours::black);
    // cornerSize is 0, so the rounded fill draws a plain rectangle.
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* /*textColourToUse*/)
{
    if (isSeparator)
    {
        // Drawn in whatever colour the context holds: the separator takes no colour of its own.
        auto r = area.reduced (5, 0);
        // Moves the line to the middle row: a 9-pixel row drops round(4.5 - 0.5) = 4 rows and
        // draws row 4 of 0..8.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Disabled items too: on the black panel every item reads alike.
        g.setColour (juce::Colours::antiquewhite);
    }

    // Side padding of at most 5 pixels, less in narrow menus: a 60-wide item gets jmin (5, 3) = 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getEmbeddedFont();
    // Shrinks the font only in short rows: a 22-pixel item keeps 20 after reduced (1), giving
    // 15.4, so 14 stays, while a 16-pixel item caps it at 10.8.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The column is taken even with no icon or tick, so every label starts at the same x.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // Sized from the popup menu font's ascent, not from the embedded font.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);

        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}
