/*
 * Copies a rectangle of the X root window into 0xAARRGGBB words and checks whether an X display
 * can be reached. grab opens its own connection and syncs it. It then checks the rectangle against
 * the root window's size and reads the area as a ZPixmap image. Each pixel is converted by scaling
 * its red, green and blue fields, as given by the image's masks, to 0..255. Once the display is
 * open, every return path closes it, and the image is destroyed after the copy.
 */
#include "tools/host/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace ScreenGrab
{
    bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels, std::string& error)
    {
        // Rejected before any connection is opened, so this path has nothing to close.
        if (width <= 0 || height <= 0)
        {
            error = "empty area";
            return false;
        }

        // A connection of our own: the toolkit's may be busy or owned by another copy of it.
        Display* display = XOpenDisplay (nullptr);

        if (display == nullptr)
        {
            error = "cannot open the X display";
            return false;
        }

        // Everything the programs asked for must have reached the screen first.
        XSync (display, False);

        const auto root = DefaultRootWindow (display);
        XWindowAttributes rootAttributes {};
        XGetWindowAttributes (display, root, &rootAttributes);

        // The whole rectangle must lie on the root window. For example, x = 1900 with width 40 on
        // a screen 1920 wide gives 1940 > 1920, so the area is refused and no image is requested.
        if (x < 0 || y < 0 || x + width > rootAttributes.width || y + height > rootAttributes.height)
        {
            XCloseDisplay (display);
            error = "area outside the screen";
            return false;
        }

        XImage* image = XGetImage (display, root, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

        if (image == nullptr)
        {
            XCloseDisplay (display);
            error = "the display returned no image";
            return false;
        }

        pixels.resize ((size_t) width * (size_t) height);

        // Finds the lowest set bit of the mask, shifts the field down and scales it by the field's
        // largest value. For a 5-bit mask 0xF800 the shift is 11 and the maximum is 31, so a field
        // of 16 gives 16 * 255 / 31 = 131. A zero mask returns 0 before the loop, which would
        // otherwise never find a set bit.
        const auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
        {
            if (mask == 0)
                return 0;

            int shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            return (std::uint32_t) (((pixel & mask) >> shift) * 255 / maximum);
        };

        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                // XGetPixel takes x before y, so the column comes first. It handles the image's
                // depth and byte order.
                const auto pixel = XGetPixel (image, column, row);
                // Row-major: row r starts at r * width, matching the layout promised in the
                // header.
                pixels[(size_t) row * (size_t) width + (size_t) column] = 0xff000000u
                                                                         | (channel (pixel, image->red_mask) << 16)
                                                                         | (channel (pixel, image->green_mask) << 8)
                                                                         | channel (pixel, image->blue_mask);
            }

        XDestroyImage (image);
        XCloseDisplay (display);
        return true;
    }

    bool displayAnswers (std::string& error)
    {
        const char* const name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
        {
            error = "DISPLAY is not set";
            return false;
        }

        // Passing nullptr makes Xlib use $DISPLAY itself, so name is only used in the message.
        Display* display = XOpenDisplay (nullptr);

        if (display == nullptr)
        {
            error = std::string ("cannot open the X display \"") + name + "\"";
            return false;
        }

        XCloseDisplay (display);
        return true;
    }
}
