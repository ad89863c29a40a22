/*
 * Stacks named image resources in a fixed order to give the picture expected for a size, an
 * animation frame and the power and info states. With the info page open, the finished stack is
 * blurred and the info layers are drawn over it afterwards, so they stay sharp. The blur works in
 * place on the raw pixels.
 */
#pragma once

// The editor's picture made the plain way, for the tests to hold the editor's
// own painting against: every layer decoded through the image cache and drawn
// stretched, and the blur as a direct weighted sum.

#include "MVImages.h"

namespace editorreference
{
// Each channel: the 41-pixel window with weights 1 ... 21 ... 1, edge pixels
// repeated, rows first, then columns; the sum scaled by 298 / 2^17.
inline void plainBlur (juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    // at turns a line and a position into a pixel pointer, so the same code serves rows and
    // columns.
    const auto pass = [&] (int lines, int length, auto at)
    {
        std::vector<int> line ((size_t) length);

        for (int l = 0; l < lines; ++l)
            for (int c = 0; c < pixels.pixelStride; ++c)
            {
                // The line is copied first because results go back in place while later windows
                // still need the unblurred neighbours.
                for (int i = 0; i < length; ++i)
                    line[(size_t) i] = at (l, i)[c];

                for (int i = 0; i < length; ++i)
                {
                    // The weights add up to 21 * 21 = 441, and 441 * 298 = 131418 is just above
                    // 2^17 = 131072. A flat 255 therefore gives 255.67, cut to 255: flat areas
                    // keep their value and nothing overflows the byte.
                    int sum = 0;
                    for (int k = -20; k <= 20; ++k)
                        sum += (21 - std::abs (k)) * line[(size_t) juce::jlimit (0, length - 1, i + k)];
                    at (l, i)[c] = (juce::uint8) ((sum * 298) >> 17);
                }
            }
    };

    pass (pixels.height, pixels.width, [&] (int y, int x) { return pixels.getPixelPointer (x, y); });
    // Works on the already rounded result of the row pass, so swapping the passes could change
    // single values.
    pass (pixels.width, pixels.height, [&] (int x, int y) { return pixels.getPixelPointer (x, y); });
}

inline juce::Image layer (const char* name)
{
    int size = 0;
    const char* data = MorventStaticImages::getNamedResource (name, size);

    // The static images are searched first, and the animation's only when the name is not there.
    if (data == nullptr)
        data = MorventAnimation::getNamedResource (name, size);

    return juce::ImageCache::getFromMemory (data, size);
}

inline juce::Image paint (int width, int height, int frame, bool powerOn, bool infoOpen, juce::Point<int> frameOffset = {},
                          juce::Point<float> fractionalOffset = {})
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    const auto draw = [&] (juce::Graphics& g, const char* name, juce::Rectangle<float> area)
    {
        g.drawImage (layer (name), area, juce::RectanglePlacement::stretchToFit);
    };

    // The inner scope ends the drawing context before the blur touches the pixels.
    juce::Image picture (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (picture);
        draw (g, infoOpen ? "infobg_png" : "bg_png", bounds);
        // Frame 7 is looked up as tosequence007_png. Only this layer moves by the offsets; the
        // masks drawn next stay put.
        draw (g, ("tosequence" + juce::String (frame).paddedLeft ('0', 3) + "_png").toRawUTF8(), bounds + frameOffset.toFloat() + fractionalOffset);
        for (auto name : { "bottommask_png", "rightmask_png", "title_png" })
            draw (g, name, bounds);
        draw (g, powerOn ? "powerbottononstatic_png" : "powerbottonoffstatic_png", bounds);
        draw (g, powerOn ? "poweron_png" : "poweroff_png", bounds);
    }

    if (infoOpen)
        plainBlur (picture);

    juce::Image window (juce::Image::ARGB, width, height, true);
    juce::Graphics g (window);
    g.drawImage (picture, bounds);

    if (infoOpen)
        for (auto name : { "infoclosebasic_png", "infocenter_png", "infobutton_png" })
            draw (g, name, bounds);
    else
        draw (g, "infobasic_png", bounds);

    return window;
}
} // namespace editorreference
