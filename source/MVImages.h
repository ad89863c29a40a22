#pragma once

// The editor's embedded resources: the animation frames, the still images and
// the font, each group generated from its files by the build.
#include <MorventAnimation.h>
#include <MorventFonts.h>
#include <MorventStaticImages.h>

#include <juce_graphics/juce_graphics.h>

namespace Fonts
{
// The embedded Poppins SemiBold at the given height in pixels. The typeface
// is made once per process, on first use, from any thread.
juce::Font font (float height);
} // namespace Fonts
