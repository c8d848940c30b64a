#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A film strip driven by a juce::Value instead of a watched float: it redraws when the value
// changes rather than on a timer. Kept with the widget set; the editor does not use it.
class FilmStripDisplay : public juce::Component,
                         public juce::Value::Listener
{
public:
    FilmStripDisplay (juce::Image image, int numFrames);
    ~FilmStripDisplay() override;

    // The value shown, as a proportion of 0 to 1; refer it to another value to follow that one.
    juce::Value& getValueObject() noexcept { return value; }

    void paint (juce::Graphics& g) override;
    void valueChanged (juce::Value& changedValue) override;

private:
    juce::Value value;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    juce::Image image;
    int numFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripDisplay)
};
