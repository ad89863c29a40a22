#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws every picture of the editor on the shared 960 x 510 canvas (the logo
// excepted), each with its content inside the area the editor's layout
// expects, at a whole number of pixels to the canvas unit: 1 for ordinary
// screens, 2 for high-density ones.
class Artwork
{
public:
    static constexpr int width = 960, height = 510, numFrames = 360;

    explicit Artwork (juce::Typeface::Ptr lettering, int pixelsPerUnit = 1);

    const int scale;

    juce::Image background (bool withLeftShape) const;
    juce::Image bottomMask() const;
    juce::Image rightMask() const;
    juce::Image title() const;
    juce::Image powerButton (bool on, bool pressed) const;
    juce::Image powerIndicator (bool on) const;
    juce::Image infoPill (bool close, bool pressed) const;
    juce::Image infoCenter() const;
    juce::Image callToAction (bool pressed) const;
    juce::Image logo() const;

    // Frame k of the closed animation loop: frame 359 equals frame 0.
    juce::Image frame (int k) const;

private:
    juce::Image canvas (juce::Image::PixelFormat = juce::Image::ARGB) const;
    void drawPlainBackground (juce::Graphics&) const;
    juce::Font font (float height) const;
    void drawText (juce::Graphics&, const juce::String&, juce::Rectangle<float>, float fontHeight,
                   juce::Colour, float tracking = 0.0f) const;
    void drawScene (juce::Graphics&, float phase) const;
    void drawWordmark (juce::Graphics&, juce::Point<float> at, float size, juce::Colour) const;

    // Drawing is in canvas units, so the same drawing gives each set of
    // pictures at its own resolution.
    const juce::AffineTransform canvasUnits;
    juce::Typeface::Ptr typeface;
    juce::Image plainBackground;
};
