#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the preset and oversampling boxes and of their popup menus: the box without
// background or outline, text in the embedded typeface, an opaque black popup with antique-white items.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColourToUse) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // The embedded typeface at fontHeight; the box's text and the menu items start from it.
    juce::Font getEmbeddedFont() const;

    static constexpr float fontHeight = 14.0f;
    static constexpr juce::uint32 popupBackgroundArgb = 0xff3e4042;

private:
    float cornerSize = 0.0f;

    // Made once per look from the embedded font data; the fonts built from it share it.
    juce::Typeface::Ptr embeddedTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
