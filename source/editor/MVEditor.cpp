// The plug-in's window: its controls laid over the picture, their handlers,
// the animation's timer and the paint that stacks the layers.
#include "editor/MVEditor.h"

#include "editor/VolumeSlider.h"
#include "editor/WindowBuffer.h"
#include "editor/picture/FrameResampler.h"
#include "editor/picture/PictureKernels.h"
#include "editor/PictureCache.h"
#include "resources/MVImages.h"

#include <optional>

namespace
{
// The still layers a paint shows, bottom to top, in the editor's state.
struct ShownStills
{
    StillImage background, bottomBand, rightMask, title, powerButton, powerLight;
    StillImage infoButton, infoCenter, link; // the last two only over the overlay
};

ShownStills shownStills (const ImageSet& set, bool infoVisible, bool on, bool powerHeld, bool infoHeld, bool linkHeld)
{
    ShownStills s;
    s.background = set.still (infoVisible ? "infobg_png" : "bg_png");
    s.bottomBand = set.still ("bottommask_png");
    s.rightMask = set.still ("rightmask_png");
    s.title = set.still ("title_png");
    s.powerButton = set.still (on ? (powerHeld ? "powerbottononpressed_png" : "powerbottononstatic_png")
                                  : (powerHeld ? "powerbottonoffpressed_png" : "powerbottonoffstatic_png"));
    s.powerLight = set.still (on ? "poweron_png" : "poweroff_png");

    if (infoVisible)
    {
        s.infoButton = set.still (infoHeld ? "infocloseclicked_png" : "infoclosebasic_png");
        s.infoCenter = set.still ("infocenter_png");
        s.link = set.still (linkHeld ? "infobuttonpressed_png" : "infobutton_png");
    }
    else
    {
        s.infoButton = set.still (infoHeld ? "infoclicked_png" : "infobasic_png");
    }

    return s;
}

// The window in the display's pixels, as the windowing code sizes it.
juce::Rectangle<int> displayBounds (juce::Rectangle<int> bounds, float scale)
{
    return { (int) std::ceil ((float) bounds.getWidth() * scale - 0.001f), (int) std::ceil ((float) bounds.getHeight() * scale - 0.001f) };
}
} // namespace

// What one paint draws, decided in one place: the display's pixels and the
// picture set for them, the layers, where the frame lies, and the area.
struct MVEditor::PaintPlan
{
    float scale = 1.0f;              // display pixels to a window pixel
    const ImageSet* set = nullptr;   // the pictures drawn at that scale
    FrameStore* frames = nullptr;    // that set's animation frames
    juce::Rectangle<int> bounds;     // the window, in display pixels
    juce::Rectangle<int> clip;       // the area redrawn, in display pixels
    ShownStills shown;
    int frame = 0;
    std::optional<FrameResampler> resampler; // the frame over the picture, in the clip's columns
    juce::Range<int> frameRows;      // the rows of the area where the frame can show
    int blurRadius = 0;              // under the overlay; without it, the area is stacked into the window
};

// The layers a paint stacks, looked up once it has made them: the
// background, the frame with the rows it is drawn in, and the stills above.
struct MVEditor::LayerStack
{
    const ScaledLayer* background = nullptr;
    juce::Image frame;
    juce::Range<int> frameRowsDrawn;
    StillsAbove above {};
};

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

    // The keyboard stays with the host, whose keys are its transport and
    // editing commands: no control takes the focus, so Return or Space after a
    // click never switches anything here. Each control has a title and a
    // state for screen readers; the overlay's open state is the info
    // button's toggle state.
    for (auto* button : { &powerButton, &infoButton, &linkButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setAlpha (0.0f);
    }

    powerButton.onClick = [this] { repaint(); };
    powerButton.setClickingTogglesState (true);
    powerButton.setComponentID ("power");
    powerButton.setTitle ("Power");
    addAndMakeVisible (powerButton);

    infoButton.onClick = [this] { toggleInfo(); };
    infoButton.setToggleable (true);
    infoButton.setComponentID ("info");
    infoButton.setTitle ("Info");
    infoButton.setDescription ("Shows or hides the information overlay");
    addAndMakeVisible (infoButton);

    // The link lies over the main picture too, so it takes clicks only while
    // the overlay shows it: a click on the picture never opens a browser.
    linkButton.onClick = [] { juce::URL (JucePlugin_ManufacturerWebsite).launchInDefaultBrowser(); };
    linkButton.setComponentID ("link");
    linkButton.setTitle ("Learn more");
    linkButton.setDescription ("Opens " JucePlugin_ManufacturerWebsite " in the web browser");
    addChildComponent (linkButton);

    // The picture covers the window, so what lies behind the editor (a
    // host's window, filled black) is never painted under it.
    setOpaque (true);

    volumeSlider->setRotaryParameters (4.1887f, 8.3775f, true);
    volumeSlider->setLookAndFeel (volumeSliderLAF.get());
    volumeSlider->setComponentID ("level");
    volumeSlider->setTitle ("Level");
    volumeSlider->setMouseClickGrabsKeyboardFocus (false);
    // What a screen reader says of the knob; the host's text for the
    // parameter stays the parameter's own.
    volumeSlider->textFromValueFunction = [] (double decibels) { return accessibleLevelText (decibels); };
    addAndMakeVisible (*volumeSlider);

    setSize (800, 425);
    setResizable (true, true);
    setResizeLimits (666, 0, 960, 0x3fffffff);
    getConstrainer()->setFixedAspectRatio (960.0 / 510.0);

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

juce::String MVEditor::accessibleLevelText (double decibels)
{
    const auto tenths = std::round (decibels * 10.0);
    return (tenths > 0.0 ? "+" : "") + levelText (tenths == 0.0 ? 0.0 : tenths / 10.0) + " dB";
}

void MVEditor::toggleInfo()
{
    infoVisible = ! infoVisible;
    infoButton.setToggleState (infoVisible, juce::dontSendNotification);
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
    const auto window = getLocalBounds();
    const auto bounds = displayBounds (window, paintedScale);

    if (bounds == movingAreaFor)
        return movingAreaCache;

    // Where the bottom band or the right mask covers the animated area
    // opaquely, nothing moves; each trims the rows or columns left for the
    // other. The layers are there from the first paint on, in the display's
    // pixels.
    const auto shown = shownStills (ImageSet::forScale (paintedScale), false, false, false, false, false);
    const auto* mask = layers->stretchedFor (shown.rightMask, bounds);
    const auto* band = layers->stretchedFor (shown.bottomBand, bounds);

    if (mask == nullptr || band == nullptr)
        return animatedArea (window);

    auto area = animatedArea (bounds);
    const auto trimBottom = [&] { area = area.withBottom (juce::jmax (area.getY(), juce::jmin (area.getBottom(), band->opaqueFromRow (area.getRight())))); };
    trimBottom();
    area = area.withRight (mask->opaqueLeftOf (area));
    trimBottom();

    movingAreaFor = bounds;
    movingAreaCache = (area.toFloat() / paintedScale).getSmallestIntegerContainer().getIntersection (window);
    return movingAreaCache;
}

bool MVEditor::animationWouldChange() const noexcept
{
    // Without a peak the jitter is nil whatever offset a paint draws.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    return frameIndexFor (animationPhase) != paintedFrame || peak != 0.0f || paintedPeak != 0.0f;
}

int MVEditor::layersStretched() const noexcept
{
    return layers->layersStretched();
}

void MVEditor::paint (juce::Graphics& g)
{
    // The plan moves the context to the display's pixels; the caller's
    // children are drawn in the window's.
    const juce::Graphics::ScopedSaveState windowPixels (g);
    auto plan = planPaint (g);
    const auto stack = prepareLayers (plan);

    if (plan.blurRadius > 0 || ! paintRowByRow (g, plan, stack))
        paintWhole (g, plan, stack);

    drawOverlay (g, plan);
}

MVEditor::PaintPlan MVEditor::planPaint (juce::Graphics& g)
{
    PaintPlan plan;

    // The picture is made in the display's own pixels and put on it one to
    // one, so the framework never resamples it. A scale a hair off 1 comes
    // from rounding in a host's transform.
    plan.scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (std::abs (plan.scale - 1.0f) < 0.01f)
        plan.scale = 1.0f;
    else
        g.addTransform (juce::AffineTransform::scale (1.0f / plan.scale));

    plan.set = &ImageSet::forScale (plan.scale);
    plan.frames = &layers->framesOf (*plan.set);
    plan.bounds = displayBounds (getLocalBounds(), plan.scale);
    plan.shown = shownStills (*plan.set, infoVisible, powerButton.getToggleState(), powerButton.isMouseButtonDown (true),
                              infoButton.isMouseButtonDown (true), linkButton.isMouseButtonDown (true));

    // The blur reaches 20 window pixels, so an open overlay paints the whole
    // picture; everything else needs only the area being redrawn.
    plan.blurRadius = infoVisible ? juce::roundToInt (20.0f * plan.scale) : 0;
    plan.clip = infoVisible ? plan.bounds : g.getClipBounds().getIntersection (plan.bounds);

    // The frame shakes with the input's peak, by a fresh offset every paint.
    // On a denser display the offset is whole display pixels, which lets
    // the frame be copied rather than resampled at the 2x set's own size.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    auto& random = juce::Random::getSystemRandom();
    const auto rx = random.nextInt (6) - 3;
    const auto ry = random.nextInt (6) - 3;
    auto jitter = juce::Point<float> ((float) rx, (float) ry) * (peak * plan.scale);

    if (plan.scale > 1.0f)
        jitter = jitter.roundToInt().toFloat();

    paintedScale = plan.scale;
    paintedPeak = peak;
    paintedFrame = plan.frame = frameIndexFor (animationPhase);

    // Above its scene (row 99 on the canvas) a frame is clear.
    const auto frameArea = plan.bounds.toFloat() + jitter;
    const auto sceneTop = (int) std::floor (99.0f * (float) plan.bounds.getHeight() / 510.0f + frameArea.getY()) - 2;
    plan.resampler.emplace (plan.frames->width, plan.frames->height, frameArea, plan.clip.getHorizontalRange());
    plan.frameRows = plan.clip.getVerticalRange().getIntersectionWith (plan.resampler->rows()).getIntersectionWith ({ sceneTop, plan.clip.getBottom() });
    return plan;
}

MVEditor::LayerStack MVEditor::prepareLayers (const PaintPlan& plan)
{
    const auto& shown = plan.shown;

    layers->prepare ({ shown.background, shown.bottomBand, shown.rightMask, shown.title, shown.powerButton,
                       shown.powerLight, shown.infoButton, shown.infoCenter, shown.link },
                     plan.bounds);

    const auto still = [&] (StillImage image) { return &layers->still (image, plan.bounds); };
    LayerStack stack;
    stack.background = still (shown.background);
    stack.above = { still (shown.bottomBand), still (shown.rightMask), still (shown.title), still (shown.powerButton), still (shown.powerLight) };

    // Rows the bottom band covers opaquely left of the clip's right edge
    // need no frame, and only the frame's pixels the rest read are expanded.
    stack.frameRowsDrawn = plan.frameRows.withEnd (juce::jmin (plan.frameRows.getEnd(), stack.above.front()->opaqueFromRow (plan.clip.getRight())));
    stack.frame = plan.frames->begin (plan.frame, plan.resampler->areaRead (stack.frameRowsDrawn.getStart(), stack.frameRowsDrawn.getEnd()));
    return stack;
}

bool MVEditor::paintRowByRow (juce::Graphics& g, PaintPlan& plan, const LayerStack& stack)
{
    // Each row goes straight into the window's image where the framework
    // would copy it there anyway; else into an RGB copy that it puts there.
    if (WindowBuffer window (g, plan.clip); window.isWritable())
        return stackRows (plan, stack, [&] (int y, const juce::uint8* row) { return window.writeRow (y, row); });

    auto* copy = layers->rgbCopy (plan.clip);

    if (copy == nullptr)
        return false;

    const juce::Image::BitmapData rgb (*copy, juce::Image::BitmapData::writeOnly);

    if (! stackRows (plan, stack, [&] (int y, const juce::uint8* row) { return picturekernels::opaqueRowToRGB (rgb.getLinePointer (y), row, rgb.width); }))
        return false;

    g.drawImageAt (*copy, plan.clip.getX(), plan.clip.getY());
    return true;
}

bool MVEditor::stackRows (PaintPlan& plan, const LayerStack& stack, const PictureCache::RowSink& out)
{
    auto& frames = *plan.frames;
    auto& resampler = *plan.resampler;
    const juce::Image::BitmapData frame (stack.frame, juce::Image::BitmapData::readOnly);

    const auto stacked = layers->stackRows (plan.clip, plan.bounds, *stack.background, stack.above, stack.frameRowsDrawn,
                                            [&] (int y, juce::uint8* row, const juce::uint8* under)
                                            {
                                                // The frame's rows are expanded just ahead of the
                                                // row that reads them, which finds them in the cache.
                                                frames.expandTo (resampler.lastRowReadBy (y) + 1);
                                                resampler.drawRow (y, frame, &frames.runsOfRows(), row, under);
                                            },
                                            out);

    // The store is left whole for the next paint.
    frames.expandTo (frames.height);
    return stacked;
}

void MVEditor::paintWhole (juce::Graphics& g, PaintPlan& plan, const LayerStack& stack)
{
    auto& picture = layers->picture (plan.bounds);
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
        const auto bytes = (size_t) plan.clip.getWidth() * 4;
        stackRows (plan, stack, [&] (int y, const juce::uint8* row)
                   {
                       std::memcpy (pixels.getPixelPointer (plan.clip.getX(), plan.clip.getY() + y), row, bytes);
                       return true;
                   });
    }

    if (plan.blurRadius > 0)
        stackBlur (picture, plan.blurRadius);

    // A whole paint comes once as the overlay opens or closes, so it is
    // simply blended. Where the layers leave a pixel not quite opaque, it
    // shows over black, as in the hosts' windows.
    g.fillAll (juce::Colours::black);
    g.drawImageAt (picture, 0, 0);
}

void MVEditor::drawOverlay (juce::Graphics& g, const PaintPlan& plan)
{
    for (auto layer : { plan.shown.infoButton, plan.shown.infoCenter, plan.shown.link })
        if (layer.data != nullptr)
            drawLayer (g, layers->still (layer, plan.bounds), plan.clip);
}

