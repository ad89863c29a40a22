// The plug-in's window: a layered picture of a driver's view with the power,
// information and link buttons and the level knob laid over it.
#pragma once

#include "audio/MVProcessor.h"
#include "editor/FrameStore.h"
#include "editor/LayerStack.h"
#include "editor/Scene.h"
#include "editor/StillLayers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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

    // The timer's pace while the window shows, and while no one sees it.
    static constexpr int tickMs = 50, unseenTickMs = 1000;

    float getAnimationPhase() const noexcept { return animationPhase; }
    bool isInfoVisible() const noexcept { return infoVisible; }

    // The animation frame shown at a phase from 0 to 1.
    static int frameIndexFor (float phase) noexcept;

    // Whether the animated area would show other pixels than it did at the
    // last paint: another frame, or a frame that shakes. The timer repaints
    // only then, so a still picture (silent input) costs next to nothing.
    bool animationWouldChange() const noexcept;

    // The animated area less what the layers over the frame cover opaquely,
    // as the last paint laid them: what the timer repaints.
    juce::Rectangle<int> movingArea() const;

private:
    SceneState sceneState() const;
    void toggleInfo();

    // Moves the animation on by the envelope, a tick at a time.
    void advance (int ticks);

    // Stacks the area into the window's own image where the framework would
    // copy it there anyway, else into the offscreen picture, blurred under
    // the overlay, which is drawn over black.
    void paintPicture (juce::Graphics&, juce::Rectangle<int> bounds, juce::Rectangle<int> clip, int blurRadius,
                       const LayerStack::Layers& under, const LayerStack::Frame&, const LayerStack::Layers& over);

    void updateMovingArea (juce::Rectangle<int> bounds, float scale, const LayerStack::Layers& over);

    MVProcessor& processorRef;
    float animationPhase = 0.0f;
    juce::uint32 lastTickAt = 0;
    int ticksUnlooked = 0;
    static constexpr int ticksPerLook = 20;
    int paintedFrame = -1;
    float paintedPeak = -1.0f;

    std::unique_ptr<juce::LookAndFeel_V4> volumeSliderLAF;
    // Transparent over the picture; each kind is what screen readers call it.
    juce::ToggleButton powerButton;
    juce::TextButton infoButton;
    juce::HyperlinkButton linkButton { "Learn more", juce::URL (JucePlugin_ManufacturerWebsite) };
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<juce::ButtonParameterAttachment> powerAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> levelAttachment;
    bool infoVisible = false;

    // The picture: one set's frames (the other's are let go), the stills
    // stretched to the window, the row stack and the offscreen picture.
    std::optional<FrameStore> frames;
    StillLayers stills;
    LayerStack layerStack;
    juce::Image offscreen;

    // What the timer repaints, worked out for the layers it was made from.
    juce::Rectangle<int> moving, movingFor;
    float movingScale = 0.0f;
    LayerStack::Layers movingOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MVEditor)
};
