// The plug-in's window: its controls laid over the picture, their handlers,
// the animation's timer and the paint that stacks the layers.
#include "editor/MVEditor.h"

#include "editor/Blur.h"
#include "editor/VolumeSlider.h"
#include "editor/WindowBuffer.h"
#include "editor/WindowVisibility.h"
#include "resources/MVImages.h"

namespace
{
// The window in the display's pixels, as the windowing code sizes it.
juce::Rectangle<int> displayBounds (juce::Rectangle<int> bounds, float scale)
{
    return { (int) std::ceil ((float) bounds.getWidth() * scale - 0.001f), (int) std::ceil ((float) bounds.getHeight() * scale - 0.001f) };
}
} // namespace

MVEditor::MVEditor (MVProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      volumeSliderLAF (std::make_unique<VolumeSliderLAF>()),
      volumeSlider (std::make_unique<VolumeSlider>())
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
    for (auto* button : std::initializer_list<juce::Button*> { &powerButton, &infoButton, &linkButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setAlpha (0.0f);
    }

    powerButton.onClick = [this] { repaint(); };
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
    volumeSlider->textFromValueFunction = [] (double decibels) { return knobtext::accessibleLevel (decibels); };
    addAndMakeVisible (*volumeSlider);

    setSize (800, 425);
    setResizable (true, true);
    setResizeLimits (666, 0, 960, 0x3fffffff);
    getConstrainer()->setFixedAspectRatio (960.0 / 510.0);

    startTimer (tickMs);
}

MVEditor::~MVEditor() = default;

int MVEditor::frameIndexFor (float phase) noexcept
{
    // Nearest, halves to even (the default rounding mode), in single precision.
    return juce::jlimit (0, 359, (int) std::nearbyint (phase * 359.0f));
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
    infoButton.setToggleState (infoVisible, juce::dontSendNotification);
    powerButton.setEnabled (! infoVisible);
    volumeSlider->setVisible (! infoVisible);
    linkButton.setVisible (infoVisible);
    repaint();
}

void MVEditor::timerCallback()
{
    // While no one sees the window the timer comes once a second, and the
    // animation takes the ticks it missed. Asking the display whether the
    // window shows takes a round trip, so it is asked once a second. An
    // editor on no window (drawn by hand) keeps its pace.
    const auto unseen = getTimerInterval() == unseenTickMs;

    if (unseen || ++ticksUnlooked >= ticksPerLook)
    {
        ticksUnlooked = 0;

        if (const auto seen = getPeer() == nullptr || canBeSeen (*this); seen == unseen)
            startTimer (seen ? tickMs : unseenTickMs);
    }

    advance (unseen ? unseenTickMs / tickMs : 1);

    const auto area = movingArea();

    if (getTimerInterval() == tickMs && ! area.isEmpty() && animationWouldChange())
        repaint (area);
}

void MVEditor::advance (int ticks)
{
    lastTickAt = juce::Time::getMillisecondCounter();

    if (infoVisible)
        return;

    for (int i = 0; i < ticks; ++i)
    {
        auto v = processorRef.envelopeLevel.load (std::memory_order_relaxed);
        v = (double) v < 0.1 ? 0.0f : juce::jlimit (0.0f, 1.0f, v - 0.01f);
        processorRef.envelopeLevel.store (v, std::memory_order_relaxed);

        animationPhase = std::fmod (animationPhase + v * 0.01f, 1.0f);
    }
}

bool MVEditor::animationWouldChange() const noexcept
{
    // Without a peak the jitter is nil whatever offset a paint draws.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    return frameIndexFor (animationPhase) != paintedFrame || peak != 0.0f || paintedPeak != 0.0f;
}

juce::Rectangle<int> MVEditor::movingArea() const
{
    // Until a paint has laid the layers out for this size, the whole area.
    return movingFor == getLocalBounds() ? moving : scene::animatedArea (getLocalBounds());
}

SceneState MVEditor::sceneState() const
{
    SceneState state;
    state.infoVisible = infoVisible;
    state.powerOn = powerButton.getToggleState();
    state.powerHeld = powerButton.isMouseButtonDown (true);
    state.infoHeld = infoButton.isMouseButtonDown (true);
    state.linkHeld = linkButton.isMouseButtonDown (true);
    return state;
}

void MVEditor::paint (juce::Graphics& g)
{
    // A window seen again (the display asks for its picture then) shows
    // where the animation has come to, and the timer takes up its pace.
    if (getTimerInterval() == unseenTickMs)
    {
        advance ((int) ((juce::Time::getMillisecondCounter() - lastTickAt) / (juce::uint32) tickMs));
        startTimer (tickMs);
    }

    // The picture is made in the display's own pixels and put on it one to
    // one, so the framework never resamples it. A scale a hair off 1 comes
    // from rounding in a host's transform. The controls are drawn after, in
    // the window's pixels.
    const juce::Graphics::ScopedSaveState windowPixels (g);
    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (std::abs (scale - 1.0f) < 0.01f)
        scale = 1.0f;
    else
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));

    const auto& set = ImageSet::forScale (scale);

    if (! frames || &frames->set != &set)
    {
        frames.reset();
        frames.emplace (set);
    }

    const auto bounds = displayBounds (getLocalBounds(), scale);
    const auto state = sceneState();
    const auto layersIn = [&] (SceneLayer::Place place)
    {
        LayerStack::Layers layers;

        for (const auto* picture : scene::shown (state, place))
            layers.push_back (&stills.layer (set, picture, bounds));

        return layers;
    };

    const auto under = layersIn (SceneLayer::Place::underFrame);
    const auto over = layersIn (SceneLayer::Place::overFrame);

    // The blur reaches 20 window pixels, so an open overlay paints the whole
    // picture; everything else needs only the area being redrawn.
    const auto blurRadius = infoVisible ? juce::roundToInt (20.0f * scale) : 0;
    const auto clip = infoVisible ? bounds : g.getClipBounds().getIntersection (bounds);

    // The frame shakes with the input's peak, by a fresh offset every paint.
    // On a denser display the offset is whole display pixels, which lets
    // the frame be copied rather than resampled at the 2x set's own size.
    const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
    auto& random = juce::Random::getSystemRandom();
    const auto offset = [&] { return (float) (scene::jitterBelow + random.nextInt (scene::jitterAbove - scene::jitterBelow + 1)); };
    const auto rx = offset(), ry = offset();
    auto jitter = juce::Point<float> (rx, ry) * (peak * scale);

    if (scale > 1.0f)
        jitter = jitter.roundToInt().toFloat();

    paintedPeak = peak;
    paintedFrame = frameIndexFor (animationPhase);

    // The frame is drawn only in rows its scene reaches (as the build
    // measured it, give or take the resampler's reach) and above where the
    // layers over it hide it.
    const auto frameArea = bounds.toFloat() + jitter;
    const auto toWindow = (float) bounds.getHeight() / (float) frames->height;
    const auto sceneRows = juce::Range<int> ((int) std::floor ((float) frames->scene.getY() * toWindow + frameArea.getY()) - 2,
                                             (int) std::ceil ((float) frames->scene.getBottom() * toWindow + frameArea.getY()) + 2);
    FrameResampler resampler (frames->width, frames->height, frameArea, clip.getHorizontalRange());
    auto drawn = clip.getVerticalRange().getIntersectionWith (resampler.rows()).getIntersectionWith (sceneRows);

    for (const auto* layer : over)
        drawn = drawn.withEnd (juce::jmax (drawn.getStart(), juce::jmin (drawn.getEnd(), layer->opaqueFromRow (clip.getRight()))));

    auto& rows = frames->rows (paintedFrame, resampler.areaRead (drawn.getStart(), drawn.getEnd()));
    paintPicture (g, bounds, clip, blurRadius, under, { resampler, rows, drawn }, over);

    for (const auto* picture : scene::shown (state, SceneLayer::Place::overlay))
        drawLayer (g, stills.layer (set, picture, bounds), clip);

    if (! infoVisible)
        updateMovingArea (bounds, scale, over);
}

void MVEditor::paintPicture (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> clip, int blurRadius,
                             const LayerStack::Layers& under, const LayerStack::Frame& frame, const LayerStack::Layers& over)
{
    if (blurRadius == 0)
        if (WindowBuffer window (g, clip); window.isWritable())
            if (layerStack.stack (clip, under, frame, over, [&] (int y, const juce::uint8* row) { return window.writeRow (y, row); }))
                return;

    if (offscreen.getBounds() != bounds)
        offscreen = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData pixels (offscreen, juce::Image::BitmapData::readWrite);
        const auto bytes = (size_t) clip.getWidth() * 4;
        layerStack.stack (clip, under, frame, over, [&] (int y, const juce::uint8* row)
                          {
                              std::memcpy (pixels.getPixelPointer (clip.getX(), clip.getY() + y), row, bytes);
                              return true;
                          });
    }

    if (blurRadius > 0)
        stackBlur (offscreen, blurRadius);

    // Where the layers leave a pixel not quite opaque, it shows over black,
    // as in the hosts' windows.
    g.saveState();
    g.reduceClipRegion (clip);
    g.fillAll (juce::Colours::black);
    g.drawImageAt (offscreen, 0, 0);
    g.restoreState();
}

void MVEditor::updateMovingArea (juce::Rectangle<int> bounds, float scale, const LayerStack::Layers& over)
{
    if (movingFor == getLocalBounds() && scale == movingScale && over == movingOver)
        return;

    // Where a layer over the frame covers the animated area opaquely, from
    // its bottom or its right, nothing moves; each trims what the next sees.
    auto area = scene::animatedArea (bounds);

    for (int pass = 0; pass < 2; ++pass)
        for (const auto* layer : over)
        {
            area = area.withBottom (juce::jmax (area.getY(), juce::jmin (area.getBottom(), layer->opaqueFromRow (area.getRight()))));
            area = area.withRight (layer->opaqueLeftOf (area));
        }

    movingFor = getLocalBounds();
    movingScale = scale;
    movingOver = over;
    moving = (area.toFloat() / scale).getSmallestIntegerContainer().getIntersection (movingFor);
}
