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

juce::Image layerImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image animationFrame (int k)
{
    int size = 0;
    const auto* data = MorventAnimation::getNamedResource (MorventAnimation::namedResourceList[k], size);
    return layerImage (data, size);
}

void drawLayer (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid())
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}
} // namespace

//==============================================================================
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
    const auto bounds = getLocalBounds().toFloat();
    using namespace MorventStaticImages;

    // Cleared: at scaled sizes the stretched background does not fully cover
    // the last column and row, and stale memory would show through there.
    juce::Image picture (juce::Image::ARGB, getWidth(), getHeight(), true);

    {
        juce::Graphics pg (picture);

        drawLayer (pg, infoVisible ? layerImage (infobg_png, infobg_pngSize) : layerImage (bg_png, bg_pngSize), bounds);

        // The frame shakes with the input's peak, by a fresh offset every paint.
        const auto peak = processorRef.inputPeak.load (std::memory_order_relaxed);
        auto& random = juce::Random::getSystemRandom();
        const auto rx = random.nextInt (6) - 3;
        const auto ry = random.nextInt (6) - 3;
        drawLayer (pg, animationFrame (frameIndexFor (animationPhase)),
                   { (float) rx * peak, (float) ry * peak, bounds.getWidth(), bounds.getHeight() });

        drawLayer (pg, layerImage (bottommask_png, bottommask_pngSize), bounds);
        drawLayer (pg, layerImage (rightmask_png, rightmask_pngSize), bounds);
        drawLayer (pg, layerImage (title_png, title_pngSize), bounds);

        const auto on = powerButton.getToggleState();
        const auto held = powerButton.isMouseButtonDown (true);
        drawLayer (pg, on ? (held ? layerImage (powerbottononpressed_png, powerbottononpressed_pngSize)
                                  : layerImage (powerbottononstatic_png, powerbottononstatic_pngSize))
                          : (held ? layerImage (powerbottonoffpressed_png, powerbottonoffpressed_pngSize)
                                  : layerImage (powerbottonoffstatic_png, powerbottonoffstatic_pngSize)),
                   bounds);
        drawLayer (pg, powerButton.getToggleState() ? layerImage (poweron_png, poweron_pngSize)
                                                     : layerImage (poweroff_png, poweroff_pngSize),
                   bounds);
    }

    if (infoVisible)
        stackBlur (picture);

    g.drawImage (picture, bounds);

    const auto infoHeld = infoButton.isMouseButtonDown (true);

    if (infoVisible)
    {
        drawLayer (g, infoHeld ? layerImage (infocloseclicked_png, infocloseclicked_pngSize)
                               : layerImage (infoclosebasic_png, infoclosebasic_pngSize), bounds);
        drawLayer (g, layerImage (infocenter_png, infocenter_pngSize), bounds);
        drawLayer (g, linkButton.isMouseButtonDown (true) ? layerImage (infobuttonpressed_png, infobuttonpressed_pngSize)
                                                          : layerImage (infobutton_png, infobutton_pngSize), bounds);
    }
    else
    {
        drawLayer (g, infoHeld ? layerImage (infoclicked_png, infoclicked_pngSize)
                               : layerImage (infobasic_png, infobasic_pngSize), bounds);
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
