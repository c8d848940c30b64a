#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads back what the X display shows in a rectangle of the screen, whichever program drew it:
// the host's window and the plug-in's embedded window alike. Kept free of JUCE, whose headers
// and Xlib's do not mix.
namespace ScreenGrab
{
    // Pixels as 0xAARRGGBB, row by row, alpha always 0xff; false with a reason when the display
    // cannot be opened or the rectangle lies outside the screen.
    bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels, std::string& error);

    // Whether the display in $DISPLAY answers, with a reason when it does not. JUCE's windowing
    // does not survive starting without one, so this is asked before anything opens a window.
    bool displayAnswers (std::string& error);
}
