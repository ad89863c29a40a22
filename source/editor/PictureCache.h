// The editor's picture: still layers stretched once per window size and kept
// as their visible parts, the layers stacked row by row within the area
// being redrawn, the offscreen image, and the blur under the information
// overlay.
#pragma once

#include "editor/FrameStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// A still layer stretched to the window once per size and kept as just its
// visible part, which is drawn one to one. Over a transparent picture that
// gives the very pixels of stretching the layer at every paint.
struct ScaledLayer
{
    juce::Image pixels;
    juce::Point<int> position;
    std::vector<int> opaqueColumns; // for each window row, how many columns from the left are fully opaque
    bool stretched = false;

    // The first window row from which every row is fully opaque over the
    // columns left of `right`, or INT_MAX.
    int opaqueFromRow (int right) const noexcept
    {
        auto first = std::numeric_limits<int>::max();

        for (auto y = (int) opaqueColumns.size(); --y >= 0 && opaqueColumns[(size_t) y] >= right;)
            first = y;

        return first;
    }

    // The leftmost column from which every row of the area is fully opaque
    // up to the area's right edge, or that edge.
    int opaqueLeftOf (juce::Rectangle<int> area) const noexcept;
};

// The still layers stacked over the animation frame, bottom to top.
using StillsAbove = std::array<const ScaledLayer*, 5>;

// The still layers and the offscreen picture of one editor.
class PictureCache
{
public:
    PictureCache() = default;
    ~PictureCache();

    // A still layer stretched to a window of these bounds; a new size
    // stretches every layer afresh.
    const ScaledLayer& still (StillImage, juce::Rectangle<int> bounds);

    // The layer if it is stretched for these bounds already, else nullptr.
    const ScaledLayer* stretchedFor (StillImage, juce::Rectangle<int> bounds) const;

    // Stretches the listed layers that are not held yet for these bounds,
    // several at once on the machine's cores: the first picture after
    // opening or resizing waits on all of them.
    void prepare (std::initializer_list<StillImage>, juce::Rectangle<int> bounds);

    // The picture the layers are stacked in, ARGB so that the vector kernels
    // blend into it.
    juce::Image& picture (juce::Rectangle<int> bounds)
    {
        if (offscreen.getBounds() != bounds)
            offscreen = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());

        return offscreen;
    }

    // An RGB image of an area's size for opaque rows stacked elsewhere: the
    // framework puts that on the window with a plain copy rather than a
    // blend. Null where the pixel layouts do not allow the copy.
    juce::Image* rgbCopy (juce::Rectangle<int> area);

    // Takes row y of a stacked area (counted from the area's top), opaque
    // premultiplied ARGB of the area's width; false where a pixel of it is
    // not opaque.
    using RowSink = std::function<bool (int y, const juce::uint8* argb)>;

    // Draws the frame over row y of the window (see FrameResampler::drawRow):
    // the row's pixels and what lies under them, at the area's first column.
    using FrameRow = std::function<void (int y, juce::uint8* row, const juce::uint8* under)>;

    // Stacks an area a row at a time in a single row, which stays in the
    // processor's cache: the background, the frame in `frameRows`, then the
    // layers above. Each row goes to `out` as it is done; false as soon as
    // `out` refuses one.
    bool stackRows (juce::Rectangle<int> area, juce::Rectangle<int> bounds, const ScaledLayer& background,
                    const StillsAbove& above, juce::Range<int> frameRows, const FrameRow& drawFrame, const RowSink& out);

    // The animation frames of a picture set. Only one set's store is held:
    // the other is let go, and with it its expanded frame.
    FrameStore& framesOf (const ImageSet&);

    // How many still layers this cache has stretched: none where it found
    // them made by the editor before it.
    int layersStretched() const noexcept { return stretchedCount; }

private:
    void forBounds (juce::Rectangle<int> bounds);

    std::map<const char*, ScaledLayer> scaled;
    juce::Rectangle<int> scaledFor;
    juce::Image offscreen, offscreenRGB;
    std::vector<juce::uint8> row;
    // Each helper holds a decoded and a stretched picture of the window's
    // size while it works (16 MB at 2x), so a few at once bound the peak.
    juce::ThreadPool helpers { juce::jlimit (1, 3, juce::SystemStats::getNumCpus() - 1) };

    // Gives the memory of the decoded layers back to the system once the
    // image cache has let them go: some 60 MB with the 2x set.
    struct MemoryTrim : juce::Timer
    {
        void timerCallback() override;
    } memoryTrim;
    std::optional<FrameStore> frames;
    int stretchedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PictureCache)
};

// Drawn one to one, a layer can be cut to the area being redrawn.
void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip);

// Blurs every channel of an ARGB image in place with the stack blur: the
// weighted window of 2r + 1 pixels (weights 1 ... r + 1 ... 1) along rows,
// then columns, repeating the edge pixels, scaled by the blur's multiply and
// shift for the radius (298 / 2^17 at radius 20).
void stackBlur (juce::Image&, int radius = 20);
