#pragma once

// The editor's picture made the plain way, for the tests to hold the editor's
// own painting against: every layer of a picture set decoded through the
// image cache and drawn stretched to the display's pixels, and the blur as a
// direct weighted sum.

#include "editor/Scene.h"
#include "resources/MVImages.h"

#include <MorventAnimation2x.h>
#include <MorventStaticImages2x.h>

namespace editorreference
{
// Each channel: the window of 2r + 1 pixels with weights 1 ... r + 1 ... 1,
// edge pixels repeated, rows first, then columns; the sum scaled as the stack
// blur's table does, by m / 2^s with s the first shift at which m, the
// rounded-up 2^s / (r + 1)^2, reaches 256 (298 / 2^17 at radius 20).
inline void plainBlur (juce::Image& image, int radius = 20)
{
    const auto weights = (radius + 1) * (radius + 1);
    int shift = 8, multiply = 0;
    for (; (multiply = (int) std::ceil (std::ldexp (1.0, shift) / weights)) < 256; ++shift) {}

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    const auto pass = [&] (int lines, int length, auto at)
    {
        std::vector<int> line ((size_t) length);

        for (int l = 0; l < lines; ++l)
            for (int c = 0; c < pixels.pixelStride; ++c)
            {
                for (int i = 0; i < length; ++i)
                    line[(size_t) i] = at (l, i)[c];

                for (int i = 0; i < length; ++i)
                {
                    int sum = 0;
                    for (int k = -radius; k <= radius; ++k)
                        sum += (radius + 1 - std::abs (k)) * line[(size_t) juce::jlimit (0, length - 1, i + k)];
                    at (l, i)[c] = (juce::uint8) ((sum * multiply) >> shift);
                }
            }
    };

    pass (pixels.height, pixels.width, [&] (int y, int x) { return pixels.getPixelPointer (x, y); });
    pass (pixels.width, pixels.height, [&] (int x, int y) { return pixels.getPixelPointer (x, y); });
}

// A layer by its PNG resource's name, decoded through the image cache: the
// stills from the PNGs the editor's packed pictures were made from, the
// frames likewise.
inline juce::Image layer (const char* name, const ImageSet& set = ImageSet::standard)
{
    int size = 0;
    const auto twice = set.scale != 1;
    const char* data = (twice ? MorventStaticImages2x::getNamedResource : MorventStaticImages::getNamedResource) (name, size);

    if (data == nullptr)
        data = (twice ? MorventAnimation2x::getNamedResource : MorventAnimation::getNamedResource) (name, size);

    return juce::ImageCache::getFromMemory (data, size);
}

// The window's picture at a size in display pixels, from a picture set, with
// the overlay's blur at a radius: the scene's layers that show, each
// stretched over the window, the frame among them.
inline juce::Image paint (int width, int height, int frame, bool powerOn, bool infoOpen, juce::Point<int> frameOffset = {},
                          juce::Point<float> fractionalOffset = {}, const ImageSet& set = ImageSet::standard, int blurRadius = 20)
{
    using Place = SceneLayer::Place;
    SceneState state;
    state.infoVisible = infoOpen;
    state.powerOn = powerOn;

    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    const auto draw = [&] (juce::Graphics& g, const char* name, juce::Rectangle<float> area)
    {
        g.drawImage (layer (name, set), area, juce::RectanglePlacement::stretchToFit);
    };
    const auto drawLayers = [&] (juce::Graphics& g, Place place)
    {
        for (const auto& l : scene::layers)
            if (l.place == place && l.shows (state))
                draw (g, l.picture, bounds);
    };

    juce::Image picture (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (picture);
        drawLayers (g, Place::underFrame);
        const auto frameName = ("tosequence" + juce::String (frame).paddedLeft ('0', 3) + "_png");
        draw (g, frameName.toRawUTF8(), bounds + frameOffset.toFloat() + fractionalOffset);
        drawLayers (g, Place::overFrame);
    }

    if (infoOpen)
        plainBlur (picture, blurRadius);

    juce::Image window (juce::Image::ARGB, width, height, true);
    juce::Graphics g (window);
    g.drawImage (picture, bounds);
    drawLayers (g, Place::overlay);
    return window;
}
} // namespace editorreference
