// The plug-in's window: its controls laid over the picture, their handlers,
// the animation's timer and the paint that stacks the layers.
#include "MVEditor.h"

#include "EditorControls.h"
#include "EditorFrameFill.h"
#include "EditorPicture.h"
#include "MVImages.h"

#include <initializer_list>

namespace
{
// The still layers a paint shows, bottom to top, in the editor's state.
struct ShownStills
{
    StillImage background, bottomBand, rightMask, title, powerButton, powerLight;
    StillImage infoButton, infoCenter, link; // the last two only over the overlay
};

ShownStills shownStills (bool infoVisible, bool on, bool powerHeld, bool infoHeld, bool linkHeld)
{
    using namespace MorventStaticImages;
    ShownStills s;
    s.background = infoVisible ? StillImage { infobg_png, infobg_pngSize } : StillImage { bg_png, bg_pngSize };
    s.bottomBand = { bottommask_png, bottommask_pngSize };
    s.rightMask = { rightmask_png, rightmask_pngSize };
    s.title = { title_png, title_pngSize };
    s.powerButton = on ? (powerHeld ? StillImage { powerbottononpressed_png, powerbottononpressed_pngSize }
                                    : StillImage { powerbottononstatic_png, powerbottononstatic_pngSize })
                       : (powerHeld ? StillImage { powerbottonoffpressed_png, powerbottonoffpressed_pngSize }
                                    : StillImage { powerbottonoffstatic_png, powerbottonoffstatic_pngSize });
    s.powerLight = on ? StillImage { poweron_png, poweron_pngSize } : StillImage { poweroff_png, poweroff_pngSize };

    if (infoVisible)
    {
        s.infoButton = infoHeld ? StillImage { infocloseclicked_png, infocloseclicked_pngSize } : StillImage { infoclosebasic_png, infoclosebasic_pngSize };
        s.infoCenter = { infocenter_png, infocenter_pngSize };
        s.link = linkHeld ? StillImage { infobuttonpressed_png, infobuttonpressed_pngSize } : StillImage { infobutton_png, infobutton_pngSize };
    }
    else
    {
        s.infoButton = infoHeld ? StillImage { infoclicked_png, infoclicked_pngSize } : StillImage { infobasic_png, infobasic_pngSize };
    }

    return s;
}
} // namespace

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

    // The picture covers the window, so what lies behind the editor (a
    // host's window, filled black) is never painted under it.
    setOpaque (true);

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

    const auto area = movingArea();

    if (! area.isEmpty() && animationWouldChange())
        repaint (area);
}

juce::Rectangle<int> MVEditor::movingArea()
{
    const auto bounds = getLocalBounds();

    if (bounds == movingAreaFor)
        return movingAreaCache;

    // Where the bottom band or the right mask covers the animated area
    // opaquely, nothing moves; each trims the rows or columns left for the
    // other. The layers are there from the first paint on.
    const auto shown = shownStills (false, false, false, false, false);
    const auto* mask = layers->stretchedFor (shown.rightMask, bounds);
    const auto* band = layers->stretchedFor (shown.bottomBand, bounds);
    auto area = animatedArea (bounds);

    if (mask == nullptr || band == nullptr)
        return area;

    const auto trimBottom = [&] { area = area.withBottom (juce::jmax (area.getY(), juce::jmin (area.getBottom(), band->opaqueFromRow (area.getRight())))); };
    trimBottom();
    area = area.withRight (mask->opaqueLeftOf (area));
    trimBottom();
    movingAreaFor = bounds;
    movingAreaCache = area;
    return area;
}

bool MVEditor::animationWouldChange() const noexcept
{
    // Without a peak the jitter is nil whatever offset a paint draws.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    return frameIndexFor (animationPhase) != paintedFrame || peak != 0.0f || paintedPeak != 0.0f;
}

void MVEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto shown = shownStills (infoVisible, powerButton.getToggleState(), powerButton.isMouseButtonDown (true),
                                    infoButton.isMouseButtonDown (true), linkButton.isMouseButtonDown (true));

    // The frame shakes with the input's peak, by a fresh offset every paint.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    paintedPeak = peak;
    paintedFrame = frameIndexFor (animationPhase);
    auto& random = juce::Random::getSystemRandom();
    const auto rx = random.nextInt (6) - 3;
    const auto ry = random.nextInt (6) - 3;
    const auto frameArea = bounds.toFloat() + juce::Point<float> ((float) rx * peak, (float) ry * peak);

    // Everything but the blur only needs the area being redrawn; the blur
    // reaches 20 pixels, so an open overlay paints the whole picture.
    const auto clip = infoVisible ? bounds : g.getClipBounds().getIntersection (bounds);

    // Above its scene (row 99 on the canvas) a frame is clear. The frame is
    // laid over whole rows, as the resampler steps along each row from its
    // ends (a row cut short would come out a shade different), and drawn in
    // the clip's columns only.
    const auto sceneTop = (int) std::floor (99.0f * (float) bounds.getHeight() / 510.0f + frameArea.getY()) - 2;

    // At the canvas' own size the stretch is a plain shift, and the frame's
    // empty right part (its scene ends at column 722) can be left out
    // without changing a pixel.
    const juce::Rectangle<int> frameBounds (FrameStore::width, FrameStore::height);
    const auto canvasSize = bounds == frameBounds;
    const auto placement = canvasSize ? juce::AffineTransform::translation (frameArea.getX(), frameArea.getY())
                                      : juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                            .getTransformToFit (frameBounds.toFloat(), frameArea);

    // The frame's pixels those rows and columns reach, with room for the
    // resampler's neighbours.
    const auto frameRead = clip.withTop (juce::jmax (clip.getY(), sceneTop)).toFloat()
                               .transformedBy (placement.inverted()).getSmallestIntegerContainer().expanded (3);

    // Layers not stretched for this size yet are made together with the frame.
    const juce::Image* frame = nullptr;
    layers->prepare ({ shown.background, shown.bottomBand, shown.rightMask, shown.title, shown.powerButton,
                       shown.powerLight, shown.infoButton, shown.infoCenter, shown.link },
                     bounds, [&] { frame = &layers->frames->begin (paintedFrame, frameRead); });
    auto& frames = *layers->frames;

    const auto still = [&] (StillImage image) -> const ScaledLayer& { return layers->still (image, bounds); };

    const auto& background = still (shown.background);

    // Rows the bottom band covers opaquely left of the clip's right edge are
    // skipped too.
    const auto rows = bounds.withTop (juce::jmax (clip.getY(), sceneTop))
                          .withBottom (juce::jmin (clip.getBottom(), still (shown.bottomBand).opaqueFromRow (clip.getRight())));
    const auto source = canvasSize ? frame->getClippedImage ({ 0, 0, 740, frame->getHeight() }) : *frame;
    const auto above = { &still (shown.bottomBand), &still (shown.rightMask), &still (shown.title), &still (shown.powerButton), &still (shown.powerLight) };

    // The frame's rows are expanded just ahead of the row being drawn, which
    // reads them while they are still in the processor's cache.
    const auto inverse = placement.inverted();
    const auto expandAhead = [&] (int y)
    {
        auto x = 0.0f, below = (float) y + 1.0f;
        inverse.transformPoint (x, below);
        frames.expandTo ((int) std::ceil (below) + 2);
    };

    // Without the overlay's blur, an opaque area is stacked a row at a time
    // straight into the copy that goes onto the window.
    const auto* opaque = infoVisible ? nullptr
                                     : layers->stackOpaque (clip, bounds, background, above, [&] (const auto& row, const auto* under, const auto& startRow)
                                                            {
                                                                const std::function<void (int)> start = [&] (int y) { expandAhead (y); startRow (y); };
                                                                return rows.isEmpty() || fillFrame (row, source, placement, rows, clip.getHorizontalRange(), start, under);
                                                            });
    frames.expandTo (FrameStore::height);

    if (opaque == nullptr)
    {
        // The background over a clear picture is the background itself, so
        // its pixels are copied in rather than blended. At some sizes its last
        // column and row are not quite opaque, and the picture keeps their alpha.
        auto& picture = layers->picture (bounds);

        if (! (background.position.isOrigin() && background.pixels.getBounds() == bounds))
            picture.clear (clip);

        copyLayer (picture, background, clip);

        if (! rows.isEmpty() && ! fillFrame (picture, source, placement, rows, clip.getHorizontalRange()))
        {
            juce::Graphics pg (picture);
            pg.reduceClipRegion (rows);
            pg.drawImageTransformed (source, placement);
        }

        for (const auto* layer : above)
            blendLayer (picture, *layer, clip);

        if (infoVisible)
            stackBlur (picture);

        // An opaque picture goes onto the window the same either way.
        opaque = layers->opaqueCopy (clip);

        // Where the layers leave a pixel not quite opaque, it shows over
        // black, as in the hosts' windows.
        if (opaque == nullptr)
        {
            g.fillAll (juce::Colours::black);
            g.drawImageAt (picture, 0, 0);
        }
    }

    if (opaque != nullptr)
        g.drawImageAt (*opaque, clip.getX(), clip.getY());

    if (infoVisible)
        for (auto layer : { shown.infoButton, shown.infoCenter, shown.link })
            drawLayer (g, still (layer), clip);
    else
        drawLayer (g, still (shown.infoButton), clip);
}

void MVEditor::stackBlur (juce::Image& image)
{
    ::stackBlur (image);
}
