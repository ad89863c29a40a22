// The editor's embedded resources: the animation frames and the still images,
// in two sets (for ordinary and for high-density screens), and the font, each
// group generated from its files by the build. The editor takes the frames
// from their squeezed runs (FrameRuns), which the build makes from the PNGs.
#pragma once

#include <MorventAnimation.h>
#include <MorventFonts.h>
#include <MorventFrames.h>
#include <MorventFrames2x.h>
#include <MorventStaticImages.h>
#include <MorventStaticImages2x.h>

#include <juce_graphics/juce_graphics.h>

// A still layer's encoded image, or a frame's squeezed runs, among the
// editor's resources.
struct StillImage
{
    const char* data = nullptr;
    int size = 0;
};

// One set of the editor's pictures: the 960 x 510 canvas drawn at `scale`
// pixels to the unit, under the same resource names in both sets.
struct ImageSet
{
    int scale;
    const char* (*stillNamed) (const char*, int&);
    const char* (*frameNamed) (const char*, int&);

    static constexpr int canvasWidth = 960, canvasHeight = 510, numFrames = 360;

    int width() const noexcept { return canvasWidth * scale; }
    int height() const noexcept { return canvasHeight * scale; }

    // A still image by its resource name (`bg_png` and so on).
    StillImage still (const char* name) const
    {
        StillImage image;
        image.data = stillNamed (name, image.size);
        return image;
    }

    // Animation frame k's squeezed runs, k from 0 to 359.
    StillImage frame (int k) const
    {
        StillImage image;
        image.data = frameNamed (MorventFrames::namedResourceList[k], image.size);
        return image;
    }

    // The set a display of this many physical pixels per window pixel shows:
    // the 2x set above 1, resampled to the display's pixels.
    static const ImageSet& forScale (float displayScale) noexcept;

    static const ImageSet standard, doubled;
};

namespace Fonts
{
// The embedded Poppins SemiBold at the given height in pixels. The typeface
// is made once per process, on first use, from any thread.
juce::Font font (float height);
} // namespace Fonts
