#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small synthetic strips whose frames each carry their own colour, so that the frame a widget
// drew can be read back from one pixel: red = frame index, green and blue fixed, opaque.
namespace WidgetFixtures
{
    inline juce::Colour frameColour (int frame)
    {
        return juce::Colour::fromRGB ((juce::uint8) frame, 200, 50);
    }

    // numFrames frames of width x frameHeight, stacked from the top, plus leftoverRows rows of
    // pure blue below them that no frame may ever show.
    inline juce::Image makeStrip (int numFrames, int width, int frameHeight, int leftoverRows = 0)
    {
        juce::Image strip (juce::Image::ARGB, width, numFrames * frameHeight + leftoverRows, true);
        juce::Graphics g (strip);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            g.setColour (frameColour (frame));
            g.fillRect (0, frame * frameHeight, width, frameHeight);
        }

        g.setColour (juce::Colours::blue);
        g.fillRect (0, numFrames * frameHeight, width, leftoverRows);
        return strip;
    }

    // A two-state image: the upper half one colour, the lower half another.
    inline juce::Image makeTwoState (int width, int height, juce::Colour upper, juce::Colour lower)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (upper);
        g.fillRect (0, 0, width, height / 2);
        g.setColour (lower);
        g.fillRect (0, height / 2, width, height - height / 2);
        return image;
    }

    // Paints the component (and its children) into a transparent image of its own size with
    // JUCE's software renderer.
    inline juce::Image render (juce::Component& component)
    {
        juce::Image canvas (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true,
                            juce::SoftwareImageType());
        juce::Graphics g (canvas);
        component.paintEntireComponent (g, false);
        return canvas;
    }

    // The frame whose colour a pixel shows, or -1 for a pixel that shows no frame colour.
    inline int frameAt (const juce::Image& canvas, int x, int y)
    {
        const auto pixel = canvas.getPixelAt (x, y);

        if (pixel.getAlpha() != 255 || pixel.getGreen() != 200 || pixel.getBlue() != 50)
            return -1;

        return pixel.getRed();
    }

    inline bool isEmpty (const juce::Image& canvas, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (canvas.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    inline bool isFilledWith (const juce::Image& canvas, juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (canvas.getPixelAt (x, y) != colour)
                    return false;

        return true;
    }
}
