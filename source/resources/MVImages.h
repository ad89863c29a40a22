// The editor's embedded resources: its pictures in two sets (for ordinary and
// for high-density screens), each packed by the build, and the font, each
// group generated from its files by the build. The 1x pictures' PNGs, which
// the packed pictures were made from, are the resource catalogue; the editor
// draws none of them.
#pragma once

#include <MorventAnimation.h>
#include <MorventFonts.h>
#include <MorventFrames.h>
#include <MorventFrames2x.h>
#include <MorventStaticImages.h>
#include <MorventStills.h>
#include <MorventStills2x.h>

#include <juce_graphics/juce_graphics.h>

// A packed picture's bytes among the editor's resources (see PackedPicture).
struct StoredPicture
{
    const char* data = nullptr;
    int size = 0;
};

// One set of the editor's pictures: the 960 x 510 canvas drawn at `scale`
// pixels to the unit, the stills under the names of their PNG resources in
// both sets (`bg_png` and so on), the frames by their index.
struct ImageSet
{
    int scale;
    const char* (*stillNamed) (const char*, int&);
    const char* (*frameNamed) (const char*, int&);

    static constexpr int canvasWidth = 960, canvasHeight = 510, numFrames = 360;

    int width() const noexcept { return canvasWidth * scale; }
    int height() const noexcept { return canvasHeight * scale; }

    // A still picture by its PNG resource's name (`bg_png` is packed as `bg_runs`).
    StoredPicture still (const char* pngName) const;

    // Animation frame k, k from 0 to 359.
    StoredPicture frame (int k) const;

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
