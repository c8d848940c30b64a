/*
 * Checks two buttons that draw from an image holding two equal states stacked vertically, resting
 * above pressed. The simple button scales one state into the top of its bounds and shows the
 * pressed half only while held down; the toggle button copies a state unscaled to its top-left
 * corner and follows only its toggle state. Presses and clicks are mouse events built by hand and
 * passed straight to the component's handlers, so no window or message loop is involved. Each test
 * renders the button and checks rectangles of the canvas for one colour or for no ink.
 */
#include <gtest/gtest.h>

#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

namespace
{
    const juce::Colour restingColour = juce::Colours::red;
    const juce::Colour pressedColour = juce::Colours::lime;

    // The event sits at the button's centre with the left button held, the button as both event
    // and originating component, and a click count of one.
    juce::MouseEvent leftButtonEventAtCentre (juce::Button& button)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return { source, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &button, &button, now, centre, now, 1, false };
    }

    // Holds the left mouse button down on the middle of a button that has no window: JUCE's
    // Button takes its down look from the mouse events alone.
    void pressDown (juce::Button& button)
    {
        button.setVisible (true);
        // The handler is called through Component&, where mouseDown is public, so the call
        // compiles whatever access Button gives its own override.
        static_cast<juce::Component&> (button).mouseDown (leftButtonEventAtCentre (button));
    }

    // A full click, delivered synchronously as the mouse-up of a press.
    void click (juce::Button& button)
    {
        pressDown (button);
        // The up lands inside the bounds, so the press completes as a click and onClick has run by
        // the time this returns, as the click tests expect.
        static_cast<juce::Component&> (button).mouseUp (leftButtonEventAtCentre (button));
    }
}

TEST (RetroCircuitSimpleButton, DrawsTheRestingStateScaledIntoTheTopHalf)
{
    RetroCircuitSimpleButton button ("save");
    // Each state is 28 x 28; at a width of 21 it is drawn at 0.75 scale into the top 21 x 21
    // square, and the checks stay one pixel inside that square.
    button.image = makeTwoState (28, 56, restingColour, pressedColour);
    button.setSize (21, 42);

    const auto canvas = render (button);
    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 19, 19 }, restingColour));
    EXPECT_TRUE (isEmpty (canvas, { 0, 21, 21, 21 }));
}

TEST (RetroCircuitSimpleButton, DrawsThePressedStateOnlyWhileHeldDown)
{
    RetroCircuitSimpleButton button ("save");
    button.image = makeTwoState (28, 56, restingColour, pressedColour);
    button.setSize (21, 42);

    pressDown (button);
    ASSERT_TRUE (button.isDown());
    auto canvas = render (button);
    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 19, 19 }, pressedColour));
    EXPECT_TRUE (isEmpty (canvas, { 0, 21, 21, 21 }));

    // Hovering is no look of its own.
    button.setState (juce::Button::buttonOver);
    canvas = render (button);
    EXPECT_TRUE (isFilledWith (canvas, { 1, 1, 19, 19 }, restingColour));
}

TEST (RetroCircuitSimpleButton, WithoutImageDrawsNothingButStillClicks)
{
    RetroCircuitSimpleButton button ("next");
    button.setSize (21, 42);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    // No image means an empty canvas, yet the click still reaches onClick.
    EXPECT_TRUE (isEmpty (render (button), button.getLocalBounds()));
    click (button);
    EXPECT_EQ (clicks, 1);
}

TEST (RetroCircuitSimpleButton, OddImageHeightNeverShowsItsLastRow)
{
    // 2 x 5: rows 0-1 resting, rows 2-3 pressed, row 4 blue and never drawn.
    RetroCircuitSimpleButton button ("odd");
    // Integer halving of the height 5 gives states of 2 rows, so row 4 lies outside both.
    auto image = makeTwoState (2, 4, restingColour, pressedColour);
    juce::Image odd (juce::Image::ARGB, 2, 5, true);
    {
        juce::Graphics g (odd);
        g.drawImageAt (image, 0, 0);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 4, 2, 1);
    }
    button.image = odd;
    // At 8 x 16 the 2 x 2 pressed state is scaled to 8 x 8; an all-lime interior shows no blue
    // crept in from row 4.
    button.setSize (8, 16);

    pressDown (button);
    EXPECT_TRUE (isFilledWith (render (button), { 1, 1, 6, 6 }, pressedColour));
}

TEST (Retrotogglebutton, DrawsEachStateAtTheImagesOwnSize)
{
    Retrotogglebutton button ("eq");
    button.image = makeTwoState (49, 104, restingColour, pressedColour);
    // 49 x 104 gives states of 49 x 52.
    button.setSize (80, 90);   // larger than one state: the state stays unscaled at the top left

    auto canvas = render (button);
    EXPECT_TRUE (isFilledWith (canvas, { 0, 0, 49, 52 }, restingColour));
    EXPECT_TRUE (isEmpty (canvas, { 49, 0, 31, 90 }));
    EXPECT_TRUE (isEmpty (canvas, { 0, 52, 80, 38 }));

    button.setToggleState (true, juce::dontSendNotification);
    canvas = render (button);
    EXPECT_TRUE (isFilledWith (canvas, { 0, 0, 49, 52 }, pressedColour));
    EXPECT_TRUE (isEmpty (canvas, { 0, 52, 80, 38 }));
}

TEST (Retrotogglebutton, FollowsTheToggleStateOnlyNotThePress)
{
    Retrotogglebutton button ("power");
    button.image = makeTwoState (4, 8, restingColour, pressedColour);
    button.setSize (4, 4);

    // Held down but not toggled: the resting state still shows.
    pressDown (button);
    ASSERT_TRUE (button.isDown());
    EXPECT_TRUE (isFilledWith (render (button), { 0, 0, 4, 4 }, restingColour));

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (isFilledWith (render (button), { 0, 0, 4, 4 }, pressedColour));
}

TEST (Retrotogglebutton, WithoutImageDrawsNothingButStillToggles)
{
    Retrotogglebutton button ("lamp");
    button.setSize (10, 10);
    // Lets the click flip the toggle state, which is what the test reads afterwards.
    button.setClickingTogglesState (true);

    EXPECT_TRUE (isEmpty (render (button), button.getLocalBounds()));
    click (button);
    EXPECT_TRUE (button.getToggleState());
}
