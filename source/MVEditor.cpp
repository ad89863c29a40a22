// The plug-in's window: its controls laid over the picture, their handlers,
// the animation's timer and the paint that stacks the layers.
#include "MVEditor.h"

#include "EditorControls.h"
#include "EditorPicture.h"
#include "MVImages.h"

//==============================================================================
MVEditor::MVEditor (MVProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      volumeSliderLAF (std::make_unique<VolumeSliderLAF>()),
      volumeSlider (std::make_unique<VolumeSlider>()),
      layers (std::make_unique<PictureCache>())
{
    auto& parameters = processorRef.parameters;

    if (auto* enabled = parameters.getParameter ("enabled"))
        powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*enabled, powerButton, parameters.undoManager);

    if (auto* level = parameters.getParameter ("level"))
        levelAttachment = std::make_unique<juce::SliderParameterAttachment> (*level, *volumeSlider, parameters.undoManager);

    infoVisible = false;

    powerButton.onClick = [this] { repaint(); };
    powerButton.setClickingTogglesState (true);
    powerButton.setAlpha (0.0f);
    powerButton.setComponentID ("power");
    addAndMakeVisible (powerButton);

    infoButton.onClick = [this] { toggleInfo(); };
    infoButton.setAlpha (0.0f);
    infoButton.setComponentID ("info");
    addAndMakeVisible (infoButton);

    // The link lies over the main picture too, so it takes clicks only while
    // the overlay shows it: a click on the picture never opens a browser.
    linkButton.onClick = [] { juce::URL (JucePlugin_ManufacturerWebsite).launchInDefaultBrowser(); };
    linkButton.setAlpha (0.0f);
    linkButton.setComponentID ("link");
    addChildComponent (linkButton);

    volumeSlider->setRotaryParameters (4.1887f, 8.3775f, true);
    volumeSlider->setLookAndFeel (volumeSliderLAF.get());
    volumeSlider->setComponentID ("level");
    addAndMakeVisible (*volumeSlider);

    setSize (800, 425);
    setResizable (true, true);
    setResizeLimits (666, 0, 960, 0x3fffffff);
    getConstrainer()->setFixedAspectRatio (960.0 / 510.0);

    animationPhase = 0.0f;
    startTimer (50);
}

MVEditor::~MVEditor() = default;

juce::String MVEditor::levelText (double decibels)
{
    // The framework formats numbers with a point whatever the locale.
    return juce::String (decibels, 1);
}

int MVEditor::frameIndexFor (float phase) noexcept
{
    // Nearest, halves to even (the default rounding mode), in single precision.
    return juce::jlimit (0, 359, (int) std::nearbyint (phase * 359.0f));
}

juce::Rectangle<int> MVEditor::animatedArea (juce::Rectangle<int> bounds) noexcept
{
    const auto w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    return juce::Rectangle<int> (0, juce::roundToInt (0.18f * h), juce::roundToInt (0.77f * w), juce::roundToInt (0.82f * h))
        .getIntersection (bounds);
}

void MVEditor::resized()
{
    powerButton.setBoundsRelative (0.7122f, 0.3124f, 0.1992f, 0.4133f);
    infoButton.setBoundsRelative (0.8832f, 0.0589f, 0.0949f, 0.0825f);
    linkButton.setBoundsRelative (0.3646f, 0.6765f, 0.2708f, 0.1f);
    volumeSlider->setBoundsRelative (0.9031f, 0.8392f, 0.051f, 0.0941f);
}

void MVEditor::toggleInfo()
{
    infoVisible = ! infoVisible;
    powerButton.setEnabled (! infoVisible);
    volumeSlider->setVisible (! infoVisible);
    linkButton.setVisible (infoVisible);
    repaint();
}

void MVEditor::timerCallback()
{
    if (infoVisible)
        return;

    auto v = processorRef.envelopeLevel.load (std::memory_order_relaxed);
    v = (double) v < 0.1 ? 0.0f : juce::jlimit (0.0f, 1.0f, v - 0.01f);
    processorRef.envelopeLevel.store (v, std::memory_order_relaxed);

    animationPhase = std::fmod (animationPhase + v * 0.01f, 1.0f);

    const auto area = animatedArea (getLocalBounds());

    if (! area.isEmpty() && animationWouldChange())
        repaint (area);
}

bool MVEditor::animationWouldChange() const noexcept
{
    // Without a peak the jitter is nil whatever offset a paint draws.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    return frameIndexFor (animationPhase) != paintedFrame || peak != 0.0f || paintedPeak != 0.0f;
}

void MVEditor::paint (juce::Graphics& g)
{
    using namespace MorventStaticImages;
    const auto bounds = getLocalBounds();

    // Everything but the blur only needs the area being redrawn; the blur
    // reaches 20 pixels, so an open overlay paints the whole picture.
    const auto clip = infoVisible ? bounds : g.getClipBounds().getIntersection (bounds);
    const auto still = [&] (const char* data, int size) -> const ScaledLayer& { return layers->still (data, size, bounds); };

    // The background over a clear picture is the background itself, so its
    // pixels are copied in rather than blended. At some sizes its last column
    // and row are not quite opaque, and the picture keeps their alpha.
    const auto& background = infoVisible ? still (infobg_png, infobg_pngSize) : still (bg_png, bg_pngSize);
    const auto coversWindow = background.position.isOrigin() && background.pixels.getBounds() == bounds;
    auto& picture = layers->picture (bounds, coversWindow && background.opaqueFromRow == 0);

    if (! coversWindow)
        picture.clear (clip);

    copyLayer (picture, background, clip);

    {
        juce::Graphics pg (picture);

        // The frame shakes with the input's peak, by a fresh offset every paint.
        const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
        paintedPeak = peak;
        paintedFrame = frameIndexFor (animationPhase);
        auto& random = juce::Random::getSystemRandom();
        const auto rx = random.nextInt (6) - 3;
        const auto ry = random.nextInt (6) - 3;
        const auto frameArea = bounds.toFloat() + juce::Point<float> ((float) rx * peak, (float) ry * peak);

        // Above its scene (row 99 on the canvas) a frame is clear. Only rows
        // are skipped: the resampler steps along each row from its ends, so a
        // row cut short would come out a shade different.
        const auto sceneTop = (int) std::floor (99.0f * (float) bounds.getHeight() / 510.0f + frameArea.getY()) - 2;
        // Rows the bottom band covers opaquely across the window are skipped too.
        const auto& band = still (bottommask_png, bottommask_pngSize);
        const auto rows = bounds.withTop (juce::jmax (clip.getY(), sceneTop))
                              .withBottom (juce::jmin (clip.getBottom(), band.opaqueFromRow));

        if (! rows.isEmpty())
        {
            pg.saveState();
            pg.excludeClipRegion (bounds.withBottom (rows.getY()));
            pg.excludeClipRegion (bounds.withTop (rows.getBottom()));
            const auto& frame = layers->frames->frame (frameIndexFor (animationPhase));

            // At the canvas' own size the stretch is a plain shift, and the
            // frame's empty right part (its scene ends at column 722) can be
            // left out without changing a pixel.
            if (bounds == frame.getBounds())
                pg.drawImageTransformed (frame.getClippedImage ({ 0, 0, 740, frame.getHeight() }),
                                         juce::AffineTransform::translation (frameArea.getX(), frameArea.getY()));
            else
                pg.drawImage (frame, frameArea, juce::RectanglePlacement::stretchToFit);
            pg.restoreState();
        }

        drawLayer (pg, still (bottommask_png, bottommask_pngSize), clip);
        drawLayer (pg, still (rightmask_png, rightmask_pngSize), clip);
        drawLayer (pg, still (title_png, title_pngSize), clip);

        const auto on = powerButton.getToggleState();
        const auto held = powerButton.isMouseButtonDown (true);
        drawLayer (pg, on ? (held ? still (powerbottononpressed_png, powerbottononpressed_pngSize)
                                  : still (powerbottononstatic_png, powerbottononstatic_pngSize))
                          : (held ? still (powerbottonoffpressed_png, powerbottonoffpressed_pngSize)
                                  : still (powerbottonoffstatic_png, powerbottonoffstatic_pngSize)),
                   clip);
        drawLayer (pg, on ? still (poweron_png, poweron_pngSize) : still (poweroff_png, poweroff_pngSize), clip);
    }

    if (infoVisible)
        stackBlur (picture);

    g.drawImageAt (picture, 0, 0);

    const auto infoHeld = infoButton.isMouseButtonDown (true);

    if (infoVisible)
    {
        drawLayer (g, infoHeld ? still (infocloseclicked_png, infocloseclicked_pngSize) : still (infoclosebasic_png, infoclosebasic_pngSize), clip);
        drawLayer (g, still (infocenter_png, infocenter_pngSize), clip);
        drawLayer (g, linkButton.isMouseButtonDown (true) ? still (infobuttonpressed_png, infobuttonpressed_pngSize)
                                                          : still (infobutton_png, infobutton_pngSize), clip);
    }
    else
    {
        drawLayer (g, infoHeld ? still (infoclicked_png, infoclicked_pngSize) : still (infobasic_png, infobasic_pngSize), clip);
    }
}

void MVEditor::stackBlur (juce::Image& image)
{
    ::stackBlur (image);
}
