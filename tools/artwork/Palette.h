/*
 * Defines the colours as constants in 0xAARRGGBB form, all fully opaque, so any translucency has
 * to be applied where a colour is used. Being inline, each is one object shared by every source
 * file that includes the header.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The product's colours, shared by every picture.
namespace palette
{
inline const juce::Colour sky { 0xffc4e7f7 };
inline const juce::Colour turquoise { 0xff84d9d3 };
inline const juce::Colour mint { 0xff9fe0b6 };
inline const juce::Colour violet { 0xff9a86e2 };

inline const juce::Colour ink { 0xff141722 };
inline const juce::Colour navy { 0xff151c34 };
// Only 2, 2 and 3 steps darker than navy in red, green and blue, yet a separate constant, so
// changing one leaves the other alone.
inline const juce::Colour panel { 0xff131a31 };
inline const juce::Colour face { 0xff1c2440 };
inline const juce::Colour rim { 0xffa5d9f3 };
inline const juce::Colour accent { 0xff7b5cff };
inline const juce::Colour accentDark { 0xff5a3fd6 };
inline const juce::Colour green { 0xff3be47f };
inline const juce::Colour greenDim { 0xff1f4d39 };
inline const juce::Colour label { 0xff1f2740 };

// From here on, a Shade or Dark variant is lower than its base in all three channels.
inline const juce::Colour dashboard { 0xffaad9f2 };
inline const juce::Colour dashboardLight { 0xffd2eefb };
inline const juce::Colour dashboardShade { 0xff7fb6dc };
inline const juce::Colour needle { 0xffff4b4b };
inline const juce::Colour sand { 0xffead3a6 };
inline const juce::Colour sandShade { 0xffd8bd8c };
inline const juce::Colour blue { 0xff3f7ccb };
inline const juce::Colour blueDark { 0xff2d5ea6 };
inline const juce::Colour skin { 0xfff1c29d };
inline const juce::Colour skinShade { 0xffdca47f };
inline const juce::Colour sleeve { 0xffeef3f9 };
inline const juce::Colour sleeveShade { 0xffcfdbe8 };
inline const juce::Colour wheel { 0xff1b2034 };
} // namespace palette
