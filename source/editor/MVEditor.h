// The plug-in's window: a layered picture of a driver's view with the power,
// information and link buttons and the level knob laid over it.
#pragma once

#include "audio/MVProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PictureCache;
struct ScaledLayer;

class MVEditor : public juce::AudioProcessorEditor,
                 public juce::Timer
{
public:
    explicit MVEditor (MVProcessor&);
    ~MVEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Advances the animation by the input's envelope and repaints the scene.
    void timerCallback() override;

    float getAnimationPhase() const noexcept { return animationPhase; }
    bool isInfoVisible() const noexcept { return infoVisible; }

    // The animation frame shown at a phase from 0 to 1.
    static int frameIndexFor (float phase) noexcept;

    // The knob's value as its bubble shows it: one decimal, no unit.
    static juce::String levelText (double decibels);

    // The knob's value as a screen reader announces it: "+6.0 dB".
    static juce::String accessibleLevelText (double decibels);

    // Whether the animated area would show other pixels than it did at the
    // last paint: another frame, or a frame that shakes. The timer repaints
    // only then, so a still picture (silent input) costs next to nothing.
    bool animationWouldChange() const noexcept;

    // The area the timer repaints: the animation with its jitter.
    static juce::Rectangle<int> animatedArea (juce::Rectangle<int> bounds) noexcept;

    // The animated area less what the still layers above it cover opaquely,
    // at the last paint's display scale: what the timer repaints.
    juce::Rectangle<int> movingArea();

    // How many still layers this editor has stretched to its window: none
    // where it found them made by the editor before it.
    int layersStretched() const noexcept;

private:
    struct PaintPlan;
    struct LayerStack;

    void toggleInfo();

    // The steps of a paint, in their order.
    PaintPlan planPaint (juce::Graphics&);
    LayerStack prepareLayers (const PaintPlan&);
    bool paintRowByRow (juce::Graphics&, PaintPlan&, const LayerStack&);
    bool stackRows (PaintPlan&, const LayerStack&, const std::function<bool (int, const juce::uint8*)>& out);
    void paintWhole (juce::Graphics&, PaintPlan&, const LayerStack&);
    void drawOverlay (juce::Graphics&, const PaintPlan&);

    MVProcessor& processorRef;
    float animationPhase = 0.0f;
    int paintedFrame = -1;
    float paintedPeak = -1.0f;
    float paintedScale = 1.0f;

    std::unique_ptr<juce::LookAndFeel_V4> volumeSliderLAF;
    juce::TextButton powerButton, infoButton, linkButton;
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> levelAttachment;
    bool infoVisible = false;

    std::unique_ptr<PictureCache> layers;
    juce::Rectangle<int> movingAreaFor, movingAreaCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MVEditor)
};
