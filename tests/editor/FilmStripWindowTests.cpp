// The film strip in a real window on the X display: how often it paints, counted. Run under
// tools/run-under-xvfb.sh.

#include <gtest/gtest.h>

#include "editor/FilmStripComponent.h"
#include "tests/editor/WidgetFixtures.h"

using namespace WidgetFixtures;

// JUCE's own step of its message loop; the plug-in's build of JUCE runs no modal loops.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
    // Runs the message loop, which delivers the timer's ticks and the window's paints.
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    struct CountingStrip : FilmStripComponent
    {
        using FilmStripComponent::FilmStripComponent;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            wholeStripPainted = g.getClipBounds().contains (getLocalBounds());
            FilmStripComponent::paint (g);
        }

        int paints = 0;
        bool wholeStripPainted = false;
    };

    // A window of 60 x 40 with a 129-frame strip of 40 x 20 at (10, 10).
    struct FilmStripWindow : testing::Test
    {
        float watched = 0.3f;
        juce::Component window;
        CountingStrip strip { &watched, 1.0f };

        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "window tests run under tools/run-under-xvfb.sh";

            window.setOpaque (true);
            window.setBounds (40, 40, 60, 40);
            strip.setBounds (10, 10, 40, 20);
            strip.setImage (makeStrip (129, 4, 4), 129);
            window.addAndMakeVisible (strip);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);

            for (int i = 0; i < 100 && strip.paints == 0; ++i)
                pump (20);

            ASSERT_GT (strip.paints, 0) << "the window never showed";
            settle();
        }

        // Lets the window finish whatever the display still sends it (exposures as it maps, the
        // strip's first tick) until it has not painted for a while.
        void settle()
        {
            for (int i = 0; i < 40; ++i)
            {
                const auto before = strip.paints;
                pump (150);

                if (strip.paints == before)
                    return;
            }
        }

        void TearDown() override
        {
            window.removeFromDesktop();
        }

        // Paints during this many ticks of the strip's own timer.
        int paintsOver (int ticks)
        {
            const auto before = strip.paints;
            pump (ticks * 1000 / FilmStripComponent::repaintHz);
            return strip.paints - before;
        }
    };
}

TEST_F (FilmStripWindow, AnUnchangedFrameIsNotPaintedAgain)
{
    ASSERT_TRUE (strip.isTimerRunning());
    EXPECT_EQ (strip.getTimerInterval(), 1000 / 30);

    EXPECT_EQ (paintsOver (15), 0) << "value unchanged";

    watched = 0.301f;   // 38.83: still frame 39
    EXPECT_EQ (paintsOver (15), 0) << "value moved within its frame";

    watched = 0.5f;     // frame 64
    EXPECT_GE (paintsOver (15), 1) << "value moved to another frame";
    EXPECT_TRUE (strip.wholeStripPainted);
    EXPECT_EQ (paintsOver (15), 0) << "value unchanged again";
}

TEST_F (FilmStripWindow, EveryNewFrameIsPaintedOnTheNextTick)
{
    // The ticks are driven by hand here, so that each one can be followed by its paint.
    strip.stopTimer();

    struct Step { float value; bool paints; };
    const Step steps[] = {
        { 0.3f, false }, { 0.5f, true }, { 0.5f, false }, { 0.497f, false },   // 64.1: still frame 64
        { 0.51f, true }, { 1.0f, true }, { 7.0f, false }, { 0.0f, true }, { -1.0f, false },
    };

    for (const auto& step : steps)
    {
        watched = step.value;
        const auto before = strip.paints;
        strip.timerCallback();
        pump (60);
        EXPECT_EQ (strip.paints > before, step.paints) << "value " << step.value;
    }
}

TEST_F (FilmStripWindow, APartialPaintOfANewFrameIsCompletedOnTheNextTick)
{
    strip.stopTimer();

    // A neighbour's repaint that overlaps the strip's left quarter paints that part alone, with
    // the new frame; the rest of the strip still shows the old one. (The display may merge it
    // with an exposure of the whole window now and then; then it is tried again.)
    bool paintedPart = false;

    for (int attempt = 0; attempt < 5 && ! paintedPart; ++attempt)
    {
        settle();
        watched = 0.9f - 0.1f * (float) attempt;
        const auto before = strip.paints;
        window.repaint (0, 0, 20, 40);
        pump (60);
        paintedPart = strip.paints > before && ! strip.wholeStripPainted;
    }

    ASSERT_TRUE (paintedPart);

    const auto afterPartial = strip.paints;
    strip.timerCallback();
    pump (60);
    EXPECT_GT (strip.paints, afterPartial);
    EXPECT_TRUE (strip.wholeStripPainted);

    const auto afterWhole = strip.paints;
    strip.timerCallback();
    pump (60);
    EXPECT_EQ (strip.paints, afterWhole);
}
