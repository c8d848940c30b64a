/*
 * Opens a plug-in's editor in a desktop window, optionally resizes it to a scaled design size, and
 * writes a PNG of its screen area once the picture stops changing. capture drives the sequence.
 * showOnDesktop waits for a native window, and grabSettled grabs repeatedly through grabScreen
 * until two grabs in a row match. The editor is then given back its size and destroyed, and the
 * image is written through OutputFile. All waiting runs the JUCE message loop on the calling
 * thread.
 */
#include "tools/host/EditorScreenshot.h"

#include "tools/host/OutputFile.h"
#include "tools/host/ScreenGrab.h"

namespace EditorScreenshot
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! condition())
        {
            // Once the deadline passes, the condition is tested one last time, so a state reached
            // during the final pump still counts as success.
            if (juce::Time::getMillisecondCounter() > deadline)
                return condition();

            pump (10);
        }

        return true;
    }

    bool showOnDesktop (juce::Component& component, juce::Point<int> topLeft)
    {
        component.setTopLeftPosition (topLeft);
        component.setVisible (true);
        component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        component.toFront (true);

        // Waits up to 10 seconds for the component to be showing and to have a native peer.
        return pumpUntil ([&component] { return component.isShowing() && component.getPeer() != nullptr; }, 10000);
    }

    juce::Image grabScreen (juce::Rectangle<int> screenArea, juce::String& error)
    {
        std::vector<std::uint32_t> pixels;
        std::string reason;

        if (! ScreenGrab::grab (screenArea.getX(), screenArea.getY(), screenArea.getWidth(), screenArea.getHeight(),
                                pixels, reason))
        {
            error = reason;
            return {};
        }

        juce::Image image (juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), false);
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < screenArea.getHeight(); ++y)
            for (int x = 0; x < screenArea.getWidth(); ++x)
                bitmap.setPixelColour (x, y, juce::Colour (pixels[(size_t) (y * screenArea.getWidth() + x)]));

        return image;
    }

    juce::Image grabSettled (juce::Component& component, juce::String& error)
    {
        juce::Image previous;

        // The plug-in paints on its own schedule; a picture that two grabs agree on is finished.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pump (150);
            auto current = grabScreen (component.getScreenBounds(), error);

            if (current.isNull())
                return {};

            // Images are compared only when their bounds match, so a resize between grabs starts
            // the agreement check again.
            if (previous.isValid() && previous.getBounds() == current.getBounds())
            {
                juce::Image::BitmapData a (previous, juce::Image::BitmapData::readOnly);
                juce::Image::BitmapData b (current, juce::Image::BitmapData::readOnly);
                bool same = true;

                // Only width*pixelStride bytes of each row are compared, so any padding at the end
                // of a line is ignored.
                for (int y = 0; y < a.height && same; ++y)
                    same = std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) == 0;

                if (same)
                    return current;
            }

            previous = current;
        }

        // After 50 attempts, at least 7.5 seconds of pumping, the last grab is returned even if it
        // never settled.
        return previous;
    }

    bool capture (juce::AudioPluginInstance& plugin, double scale, const juce::File& png, juce::String& error)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
        {
            error = "the plug-in opened no editor";
            return false;
        }

        if (! showOnDesktop (*editor, { 40, 40 }))
        {
            error = "the editor's window did not show";
            return false;
        }

        // The opening size is kept so the editor can be put back to it before it is destroyed.
        const auto openingSize = editor->getBounds().getWidth();
        const auto openingHeight = editor->getBounds().getHeight();

        // A scale of zero or less leaves the editor at its own size.
        if (scale > 0.0)
        {
            editor->setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
            pump (300);
        }

        auto image = grabSettled (*editor, error);

        if (scale > 0.0)
        {
            editor->setSize (openingSize, openingHeight);
            pump (300);
        }

        // The editor is closed before the image is checked, so a failed grab still closes the
        // window, and error already holds grabScreen's reason.
        editor.reset();
        pump (100);

        if (image.isNull())
            return false;

        png.getParentDirectory().createDirectory();
        OutputFile file (png);

        if (! file.open (false, error))
            return false;

        if (! juce::PNGImageFormat().writeImageToStream (image, file.stream()))
        {
            // A failed write discards the file, and error takes the text abandon returns.
            error = file.abandon();
            return false;
        }

        return file.commit (error);
    }
}
