#include "MVEditor.h"

#include "MVImages.h"

namespace
{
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
        g.drawFittedText (MVEditor::levelText (slider.getValue()), 0, 0, width, height, juce::Justification::centred, 1, 1.0f);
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

// The bounding box of the pixels that are not fully transparent.
juce::Rectangle<int> visiblePart (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
        }
    }

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// Decoded animation frames kept compactly, shared by every editor in the
// process: each frame as runs of equal pixels and stretches of literal ones
// (about 100 kB a frame against 1.9 MB decoded), expanded into one reusable
// image whenever it is drawn. A low-priority thread decodes all frames once,
// from frame 0 on, so painting never waits for a PNG; a frame it has not
// reached yet is decoded for the paint and not kept. The image cache would
// instead hold up to all 360 decoded frames, some 700 MB, or decode each
// again after its timeout.
class FrameStore : private juce::Thread
{
public:
    FrameStore() : juce::Thread ("Morvent frames")
    {
        startThread (juce::Thread::Priority::low);
    }

    ~FrameStore() override
    {
        stopThread (5000);
    }

    const juce::Image& frame (int k)
    {
        if (k != shown)
        {
            if (ready[(size_t) k].load (std::memory_order_acquire))
                expand (encoded[(size_t) k]);
            else
                expand (encode (k));

            shown = k;
        }

        return image;
    }

private:
    static constexpr juce::uint32 runFlag = 0x80000000u;

    void run() override
    {
        for (int k = 0; k < MorventAnimation::namedResourceListSize && ! threadShouldExit(); ++k)
        {
            encoded[(size_t) k] = encode (k);
            ready[(size_t) k].store (true, std::memory_order_release);
        }
    }

    static std::vector<juce::uint32> encode (int k)
    {
        int size = 0;
        const auto* data = MorventAnimation::getNamedResource (MorventAnimation::namedResourceList[k], size);
        const auto decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);

        std::vector<juce::uint32> runs;

        for (int y = 0; y < decoded.getHeight(); ++y)
        {
            const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
            int x = 0;

            while (x < decoded.getWidth())
            {
                auto n = 1;
                while (x + n < decoded.getWidth() && line[x + n] == line[x])
                    ++n;

                if (n >= 3)
                {
                    runs.push_back (runFlag | (juce::uint32) n);
                    runs.push_back (line[x]);
                    x += n;
                    continue;
                }

                // A literal stretch up to the next run of three.
                auto end = x + 1;
                while (end < decoded.getWidth() && ! (end + 2 < decoded.getWidth() && line[end] == line[end + 1] && line[end] == line[end + 2]))
                    ++end;

                runs.push_back ((juce::uint32) (end - x));
                runs.insert (runs.end(), line + x, line + end);
                x = end;
            }
        }

        runs.shrink_to_fit();
        return runs;
    }

    void expand (const std::vector<juce::uint32>& runs)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        auto* out = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (0));
        const auto* in = runs.data();
        const auto* end = in + runs.size();

        // Lines follow each other without padding in a software image.
        jassert (pixels.lineStride == pixels.width * pixels.pixelStride);

        while (in < end)
        {
            const auto header = *in++;
            const auto n = header & ~runFlag;

            if ((header & runFlag) != 0)
                out = std::fill_n (out, n, *in++);
            else
                out = std::copy_n (in, n, out), in += n;
        }
    }

    std::array<std::vector<juce::uint32>, 360> encoded;
    std::array<std::atomic<bool>, 360> ready {};
    juce::Image image { juce::Image::ARGB, 960, 510, true, juce::SoftwareImageType() };
    int shown = -1;
};

// A still layer stretched to the window once per size and kept as just its
// visible part, which is drawn one to one. Over a transparent picture that
// gives the very pixels of stretching the layer at every paint.
struct ScaledLayer
{
    juce::Image pixels;
    juce::Point<int> position;
    int opaqueFromRow = std::numeric_limits<int>::max(); // window rows at and below it are fully opaque
};

// The first window row from which every row of the layer is opaque across
// the whole window, or INT_MAX.
int firstOpaqueRow (const juce::Image& stretched)
{
    const juce::Image::BitmapData pixels (stretched, juce::Image::BitmapData::readOnly);
    auto first = std::numeric_limits<int>::max();

    for (int y = stretched.getHeight(); --y >= 0;)
    {
        const auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < stretched.getWidth(); ++x)
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 255)
                return first;

        first = y;
    }

    return first;
}
} // namespace

class MVEditor::Layers
{
public:
    const ScaledLayer& still (const char* data, int size, juce::Rectangle<int> bounds)
    {
        if (bounds != scaledFor)
        {
            scaled.clear();
            scaledFor = bounds;
        }

        auto& layer = scaled[data];

        if (layer.pixels.isNull())
        {
            const auto source = juce::ImageCache::getFromMemory (data, size);

            if (! source.isValid())
                return layer;

            juce::Image stretched (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics (stretched).drawImage (source, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);

            const auto visible = visiblePart (stretched);
            layer.opaqueFromRow = firstOpaqueRow (stretched);
            layer.pixels = visible.isEmpty() ? juce::Image() : stretched.getClippedImage (visible).createCopy();
            layer.position = visible.getPosition();
        }

        return layer;
    }

    // The picture the layers are stacked in. Over an opaque background it
    // needs no alpha, and then goes onto the window as a plain copy.
    juce::Image& picture (juce::Rectangle<int> bounds, bool opaque)
    {
        const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;

        if (offscreen.getBounds() != bounds || offscreen.getFormat() != format)
            offscreen = juce::Image (format, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

        return offscreen;
    }

    juce::SharedResourcePointer<FrameStore> frames;

private:
    std::map<const char*, ScaledLayer> scaled;
    juce::Rectangle<int> scaledFor;
    juce::Image offscreen;
};

namespace
{
// Copies a layer's pixels within an area into a clear picture of the window's size.
void copyLayer (juce::Image& picture, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (! layer.pixels.isValid() || area.isEmpty())
        return;

    const juce::Image::BitmapData from (layer.pixels, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (area.getX() - layer.position.x, y - layer.position.y));

        if (picture.getFormat() == juce::Image::ARGB)
        {
            std::memcpy (to.getPixelPointer (area.getX(), y), source, (size_t) area.getWidth() * sizeof (juce::PixelARGB));
        }
        else
        {
            auto* dest = reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (area.getX(), y));

            for (int x = 0; x < area.getWidth(); ++x)
                dest[x].set (source[x]);
        }
    }
}

// Drawn one to one, a layer can be cut to the area being redrawn.
void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (layer.pixels.isValid() && ! area.isEmpty())
    {
        g.saveState();
        g.reduceClipRegion (area);
        g.drawImageAt (layer.pixels, layer.position.x, layer.position.y);
        g.restoreState();
    }
}
} // namespace

//==============================================================================
MVEditor::MVEditor (MVProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      volumeSliderLAF (std::make_unique<VolumeSliderLAF>()),
      volumeSlider (std::make_unique<VolumeSlider>()),
      layers (std::make_unique<Layers>())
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

    if (! area.isEmpty())
        repaint (area);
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
    constexpr int radius = 20, multiply = 298, shift = 17;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto width = pixels.width, height = pixels.height;
    const auto channels = pixels.pixelStride;

    // One line at a time: the line padded with its edge pixels, then two
    // running boxes of 21 pixels, whose convolution is the 1 ... 21 ... 1
    // triangle of 41 pixels; the sum is scaled and written back.
    constexpr int box = radius + 1;
    std::vector<int> padded, boxed;

    const auto blurLine = [&] (juce::uint8* first, int length, int step)
    {
        padded.resize ((size_t) (length + 2 * radius));
        boxed.resize ((size_t) (length + radius));

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length + 2 * radius; ++i)
                padded[(size_t) i] = first[juce::jlimit (0, length - 1, i - radius) * step + c];

            int sum = 0;
            for (int i = 0; i < box; ++i)
                sum += padded[(size_t) i];

            for (int j = 0; j < length + radius; ++j)
            {
                boxed[(size_t) j] = sum;
                if (j + box < length + 2 * radius)
                    sum += padded[(size_t) (j + box)] - padded[(size_t) j];
            }

            sum = 0;
            for (int j = 0; j < box; ++j)
                sum += boxed[(size_t) j];

            for (int i = 0; i < length; ++i)
            {
                first[i * step + c] = (juce::uint8) ((sum * multiply) >> shift);
                if (i + box < length + radius)
                    sum += boxed[(size_t) (i + box)] - boxed[(size_t) i];
            }
        }
    };

    for (int y = 0; y < height; ++y)
        blurLine (pixels.getLinePointer (y), width, channels);

    for (int x = 0; x < width; ++x)
        blurLine (pixels.getPixelPointer (x, 0), height, pixels.lineStride);
}
