#include "editor/MeterComponent.h"

#include "resources/EmbeddedResources.h"

MeterComponent::MeterComponent (const float* left, const float* right)
    : MeterComponent (left, right,
                      juce::ImageCache::getFromMemory (EmbeddedResources::green_orb_55x110_129_framesL_png,
                                                       EmbeddedResources::green_orb_55x110_129_framesL_pngSize),
                      juce::ImageCache::getFromMemory (EmbeddedResources::green_orb_55x110_129_framesR_png,
                                                       EmbeddedResources::green_orb_55x110_129_framesR_pngSize))
{
}

MeterComponent::MeterComponent (const float* left, const float* right, juce::Image leftStrip, juce::Image rightStrip)
    // The processor hands over the entry before each level it means: the orbs show the next one.
    : leftOrb (left + 1, 1.0f),
      rightOrb (right + 1, 1.0f)
{
    leftOrb.setImage (std::move (leftStrip), numFrames);
    rightOrb.setImage (std::move (rightStrip), numFrames);

    addAndMakeVisible (leftOrb);
    addAndMakeVisible (rightOrb);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    // Fixed places, whatever the meter's size: the editor makes it exactly two orbs wide.
    leftOrb.setBounds (0, 0, orbWidth, orbHeight);
    rightOrb.setBounds (orbWidth, 0, orbWidth, orbHeight);
}
