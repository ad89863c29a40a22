// The editor's level knob: the rotary slider, the look that draws only its
// turning dot, and the bubble that shows its value while it is held.
#pragma once

#include "resources/MVImages.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace knobtext
{
// The knob's value as its bubble shows it: one decimal, no unit. The
// framework formats numbers with a point whatever the locale.
inline juce::String level (double decibels)
{
    return juce::String (decibels, 1);
}

// The knob's value as a screen reader announces it: "+6.0 dB".
inline juce::String accessibleLevel (double decibels)
{
    const auto tenths = std::round (decibels * 10.0);
    return (tenths > 0.0 ? "+" : "") + level (tenths == 0.0 ? 0.0 : tenths / 10.0) + " dB";
}
} // namespace knobtext

// The level knob's value, shown beside it while it is held.
class Bubble : public juce::BubbleComponent,
               public juce::LookAndFeel_V4
{
public:
    explicit Bubble (juce::Slider& knob) : slider (knob)
    {
        LookAndFeel_V4::setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xff051c4d));
        LookAndFeel_V4::setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xff051c4d));
        setLookAndFeel (this);
    }

    ~Bubble() override
    {
        setLookAndFeel (nullptr);
    }

    void getContentSize (int& width, int& height) override
    {
        height = (int) ((float) (slider.getHeight() * 60) * 0.01f);
        width = (int) std::nearbyint ((float) height * 2.5f);
    }

    void paintContent (juce::Graphics& g, int width, int height) override
    {
        // Audio Unit hosts draw the text a little smaller.
        const auto scale = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_AudioUnit ? 0.8f : 0.9f;

        g.setColour (juce::Colours::white);
        g.setFont (Fonts::font ((float) height * scale));
        g.drawFittedText (knobtext::level (slider.getValue()), 0, 0, width, height, juce::Justification::centred, 1, 1.0f);
    }

private:
    juce::Slider& slider;
};

// The level knob: a rotary slider that shows its bubble while it is held.
class VolumeSlider : public juce::Slider
{
public:
    VolumeSlider() : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
    {
        bubble = std::make_unique<Bubble> (*this);
    }

    ~VolumeSlider() override = default;

    void mouseDown (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseDown (e);

        auto* parent = getParentComponent();

        if (parent == nullptr)
            return;

        parent->addChildComponent (bubble.get(), -1);
        bubble->setVisible (true);

        // The left edge, 58 % of the width below the top: the knob is about
        // as high as it is wide, so the value term below stays 0.
        const auto f = 1.0f - (float) valueToProportionOfLength (getValue());
        const auto b = getBounds();
        const auto d = (int) ((float) (getWidth() * 58) * 0.01f);
        const auto y = b.getY() + d + (int) ((float) juce::jmax (0, b.getHeight() - 2 * d) * f);

        bubble->setPosition (juce::Rectangle<int> (b.getX(), y, 1, 1), 10, 10);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseDrag (e);
        bubble->repaint();
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        juce::Slider::mouseUp (e);
        bubble->setVisible (false);
    }

    std::unique_ptr<Bubble> bubble;
};

// Draws only the knob's turning dot; its body is part of the picture.
class VolumeSliderLAF : public juce::LookAndFeel_V4
{
public:
    ~VolumeSliderLAF() override = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override
    {
        const auto diameter = (float) height * 12.0f * 0.01f;
        const juce::Rectangle<float> dot ((float) x + ((float) width - diameter) * 0.5f, (float) height * 10.0f * 0.01f, diameter, diameter);
        const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

        g.addTransform (juce::AffineTransform::rotation (angle, (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f));
        g.setColour (juce::Colours::white.darker (0.1f));
        g.fillEllipse (dot);
    }

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override
    {
        return { slider.getLocalBounds(), {} };
    }
};
