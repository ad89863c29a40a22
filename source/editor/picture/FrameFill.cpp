// The frame's fill: the framework's edge table and transformed-image fill,
// with the fully opaque runs handed to the vector kernel.
#include "editor/picture/FrameFill.h"

#include "editor/picture/PictureKernels.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
// Copies the pixels a row lies over into columns the frame leaves uncovered.
void copyUnder (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& under, int y, juce::Range<int> columns) noexcept
{
    if (! columns.isEmpty())
        std::memcpy (dest.getPixelPointer (columns.getStart(), y), under.getPixelPointer (columns.getStart(), y), (size_t) columns.getLength() * 4);
}

// The framework's Bresenham stepping of a span from one end to the other,
// set up as its interpolator does.
picturekernels::Steps steps (int n1, int n2, int numSteps, int offset) noexcept
{
    picturekernels::Steps s;
    s.numSteps = numSteps;
    s.step = (n2 - n1) / numSteps;
    s.remainder = s.modulo = (n2 - n1) % numSteps;
    s.n = n1 + offset;

    if (s.modulo <= 0)
    {
        s.modulo += numSteps;
        s.remainder += numSteps;
        --s.step;
    }

    s.modulo -= numSteps;
    return s;
}

// An edge-table callback that leaves the partly covered pixels to the
// framework's own fill and resamples the opaque runs with the kernel, each
// only as far as it lies within the needed columns.
template <class DestPixel>
class FrameFiller
{
public:
    FrameFiller (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source, const juce::AffineTransform& transform,
                 juce::Range<int> neededColumns, const std::function<void (int)>& startRowIn, const juce::Image::BitmapData* underIn,
                 const RowRuns* runsIn)
        : framework (dest, source, transform, 255, juce::Graphics::mediumResamplingQuality),
          startRow (startRowIn),
          under (underIn),
          runs (runsIn),
          inverse (transform.inverted()),
          needed (neededColumns),
          destData (dest),
          positions ((size_t) dest.width),
          columns ((size_t) (source.width + 1) * 4),
          span ((size_t) dest.width * 4)
    {
        line.source = source.data;
        line.sourceLineStride = source.lineStride;
        line.maxX = source.width - 1;
        line.maxY = source.height - 1;
        line.destPixelStride = dest.pixelStride;
    }

    void setEdgeTableYPos (int y) noexcept
    {
        finishRow();

        if (startRow)
            startRow (y);

        framework.setEdgeTableYPos (y);
        currentY = y;
        rowOpen = true;
        filledTo = needed.getStart();
    }

    // Ends the row being drawn: with pixels to lie over, they fill whatever
    // of the needed columns the frame left out.
    void finishRow() noexcept
    {
        if (rowOpen)
            fillUnder (needed.getEnd());

        rowOpen = false;
    }

    void handleEdgeTablePixel (int x, int alpha) noexcept
    {
        if (needed.contains (x))
        {
            fillUnder (x + 1);
            framework.handleEdgeTablePixel (x, alpha);
        }
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        if (needed.contains (x))
        {
            fillUnder (x + 1);
            framework.handleEdgeTablePixelFull (x);
        }
    }

    void handleEdgeTableLine (int x, int width, int alpha) noexcept
    {
        if (! needed.intersects ({ x, x + width }))
            return;

        // The framework blends a run of level 254 or 255 fully opaque.
        if (alpha >= 0xfe && opaqueRun (x, width))
            return;

        fillUnder (x + width);
        framework.handleEdgeTableLine (x, width, alpha);
    }

    void handleEdgeTableLineFull (int x, int width) noexcept { handleEdgeTableLine (x, width, 255); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int alpha) noexcept
    {
        for (; --height >= 0; ++y)
        {
            setEdgeTableYPos (y);
            handleEdgeTableLine (x, width, alpha);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        handleEdgeTableRectangle (x, y, width, height, 255);
    }

private:
    // Copies the pixels to lie over into the needed columns left of `to`
    // that nothing has been drawn in yet; the edge table's spans come from
    // left to right.
    void fillUnder (int to) noexcept
    {
        to = juce::jmin (to, needed.getEnd());

        if (under != nullptr)
            copyUnder (destData, *under, currentY, { filledTo, juce::jmax (filledTo, to) });

        filledTo = juce::jmax (filledTo, to);
    }

    // The run's source positions as the framework's span interpolator finds
    // them at medium quality: pixel centres mapped back through the
    // transform, in 1/256 pixel, less half a pixel. They depend on where the
    // whole run starts and ends, and only the needed part is drawn.
    bool opaqueRun (int x, int width) noexcept
    {
        auto endX = (float) x + 0.5f, endY = (float) currentY + 0.5f;
        auto startX = endX, startY = endY;
        endX += (float) width;
        inverse.transformPoints (startX, startY, endX, endY);

        const auto hiResY = (int) (startY * 256.0f);

        if (hiResY != (int) (endY * 256.0f))
            return false;

        const auto drawn = needed.getIntersectionWith ({ x, x + width });
        const auto startHiRes = (int) (startX * 256.0f), endHiRes = (int) (endX * 256.0f);

        // Without shear the positions do not depend on the row, and the
        // outline's rows mostly share one run.
        if (const Stepped run { x, width, startHiRes, endHiRes }; run != stepped)
        {
            picturekernels::fillSteps (steps (startHiRes, endHiRes, width, -128), drawn.getStart() - x, drawn.getLength(),
                                       positions.data());
            stepped = run;
        }

        line.hiResX = positions.data();
        line.hiResY = hiResY - 128;
        line.wholeSteps = (std::int64_t) endHiRes - startHiRes == (std::int64_t) width * 256;
        fillUnder (drawn.getStart());
        line.dest = destData.getPixelPointer (drawn.getStart(), currentY);
        line.under = under != nullptr ? under->getPixelPointer (drawn.getStart(), currentY) : nullptr;
        line.numPixels = drawn.getLength();
        blendWithFlats();
        filledTo = juce::jmax (filledTo, drawn.getEnd());
        return true;
    }

    // Where a pixel's column and the next lie in runs of both its rows, the
    // four source pixels are two pairs of equal ones, which resample to one
    // pixel whatever the column's fraction. So a stretch of such pixels is
    // one pixel blended, and the line is resampled only between stretches.
    // Shorter stretches than this are left to the resampler.
    static constexpr int shortestFlat = 8;

    void blendWithFlats() noexcept
    {
        const auto y = line.hiResY >> 8;
        const auto* top = runs != nullptr && y < line.maxY ? runs->of (y) : nullptr;
        const auto* bottom = top != nullptr ? runs->of (y + 1) : nullptr;
        const auto n = line.numPixels;

        if (bottom == nullptr || n < shortestFlat)
        {
            picturekernels::blendLine (line, columns.data(), span.data());
            return;
        }

        FrameRuns::runPairs (top, bottom, runs->width, pairs);

        const auto* rising = line.hiResX;
        const auto sy = (juce::uint32) (line.hiResY & 255);
        const auto total = (std::int64_t) rising[n - 1] - rising[0];
        auto drawn = 0, i = 0;

        // The first pixel from `from` on at or past `position`: estimated
        // from the line's slope, then stepped to.
        const auto firstAt = [&] (int from, int position)
        {
            auto at = total > 0 ? (int) juce::jlimit ((std::int64_t) from, (std::int64_t) n, (position - rising[0]) * (n - 1) / total) : from;

            while (at > from && rising[at - 1] >= position)
                --at;
            while (at < n && rising[at] < position)
                ++at;

            return at;
        };

        for (const auto& pair : pairs)
        {
            // The pixels whose column and the next lie within the pair's columns.
            const auto from = firstAt (i, pair.left * 256);
            const auto to = firstAt (from, (pair.right - 1) * 256);

            if (to - from >= shortestFlat)
            {
                resample (drawn, from);
                fill (from, to, pair.top == pair.bottom ? pair.top : mix (pair.top, pair.bottom, sy));
                drawn = to;
            }

            if ((i = to) >= n)
                break;
        }

        resample (drawn, n);
    }

    // The framework's four-pixel average of two equal pixels over two
    // others, sy / 256 of the way down.
    static juce::uint32 mix (juce::uint32 top, juce::uint32 bottom, juce::uint32 sy) noexcept
    {
        juce::uint32 out = 0;

        for (int shift = 0; shift < 32; shift += 8)
        {
            const auto t = (top >> shift) & 255, b = (bottom >> shift) & 255;
            out |= (((256 * 128 + 256 * ((256 - sy) * t + sy * b)) >> 16) & 255) << shift;
        }

        return out;
    }

    // Pixels [from, to) of the line resampled.
    void resample (int from, int to) noexcept
    {
        if (from >= to)
            return;

        const auto* const hiResX = line.hiResX;
        auto* const dest = line.dest;
        const auto* const lineUnder = line.under;
        const auto numPixels = line.numPixels;
        line.hiResX += from;
        line.dest += from * 4;
        line.under = lineUnder != nullptr ? lineUnder + from * 4 : nullptr;
        line.numPixels = to - from;
        picturekernels::blendLine (line, columns.data(), span.data());
        line.hiResX = hiResX;
        line.dest = dest;
        line.under = lineUnder;
        line.numPixels = numPixels;
    }

    // Pixels [from, to) of the line all `pixel`, blended.
    void fill (int from, int to, juce::uint32 pixel) noexcept
    {
        auto* dest = line.dest + from * 4;
        const auto* below = line.under != nullptr ? line.under + from * 4 : dest;

        if ((pixel >> 24) == 255)
        {
            picturekernels::fillRow (dest, pixel, to - from);
        }
        else if (pixel == 0)
        {
            if (below != dest)
                std::memcpy (dest, below, (size_t) (to - from) * 4);
        }
        else
        {
            picturekernels::fillRow (span.data(), pixel, to - from);
            picturekernels::blendRowOver (dest, below, span.data(), to - from);
        }
    }

    juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<DestPixel, juce::PixelARGB, false> framework;
    const std::function<void (int)>& startRow;
    const juce::Image::BitmapData* const under;
    const RowRuns* const runs;
    const juce::AffineTransform inverse;
    const juce::Range<int> needed;
    const juce::Image::BitmapData& destData;
    std::vector<int> positions;
    std::vector<std::int16_t> columns;
    std::vector<std::uint8_t> span;
    std::vector<FrameRuns::RunPair> pairs;

    // The run whose positions are in `positions`.
    struct Stepped
    {
        int x = 0, width = 0, startHiRes = 0, endHiRes = 0;
        bool operator!= (const Stepped& o) const noexcept { return x != o.x || width != o.width || startHiRes != o.startHiRes || endHiRes != o.endHiRes; }
    };

    Stepped stepped { 0, -1, 0, 0 };
    picturekernels::Line line;
    int currentY = 0, filledTo = 0;
    bool rowOpen = false;
};

// The framework blits a transform within this of a shift, by whole pixels
// where the shift is within 1/8 of one; returns that shift.
std::optional<juce::Point<int>> blittedByTheFramework (const juce::AffineTransform& t)
{
    constexpr auto tolerance = 0.002f;

    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
        || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
        return {};

    const auto tx = (int) (t.getTranslationX() * 256.0f);
    const auto ty = (int) (t.getTranslationY() * 256.0f);

    if (((tx | ty) & 224) != 0)
        return {};

    return juce::Point<int> ((tx + 128) >> 8, (ty + 128) >> 8);
}

// The framework's blit of an ARGB image onto an ARGB one: each pixel blended.
void blit (const juce::Image::BitmapData& dest, const juce::Image& frame, juce::Point<int> shift, juce::Rectangle<int> clip,
           const std::function<void (int)>& startRow, const juce::Image::BitmapData* under)
{
    const auto area = (frame.getBounds() + shift).getIntersection ({ dest.width, dest.height }).getIntersection (clip);

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData source (frame, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        if (startRow)
            startRow (y);

        if (under == nullptr)
        {
            picturekernels::blendRow (dest.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX() - shift.x, y - shift.y), area.getWidth());
            continue;
        }

        // The clip's columns either side of the frame hold what lies under it.
        copyUnder (dest, *under, y, { clip.getX(), area.getX() });
        copyUnder (dest, *under, y, { area.getRight(), clip.getRight() });

        picturekernels::blendRowOver (dest.getPixelPointer (area.getX(), y), under->getPixelPointer (area.getX(), y),
                                      source.getPixelPointer (area.getX() - shift.x, y - shift.y), area.getWidth());
    }
}

} // namespace

bool kernelKnowsTheLayout (juce::Image::PixelFormat format)
{
    using juce::PixelARGB, juce::PixelRGB;

    if (PixelARGB::indexA != 3)
        return false;

    return format == juce::Image::ARGB
        || (format == juce::Image::RGB && (int) PixelRGB::indexR == (int) PixelARGB::indexR
            && (int) PixelRGB::indexG == (int) PixelARGB::indexG && (int) PixelRGB::indexB == (int) PixelARGB::indexB);
}

void drawFrame (juce::Image& picture, const juce::Image& frame, const juce::AffineTransform& transform, juce::Rectangle<int> clip,
                juce::Range<int> neededColumns, const RowRuns* runs)
{
    if (! fillFrame (picture, frame, transform, clip, neededColumns, runs))
    {
        juce::Graphics g (picture);
        g.reduceClipRegion (clip);
        g.drawImageTransformed (frame, transform);
    }
}

bool fillFrame (juce::Image& picture, const juce::Image& frame, const juce::AffineTransform& transform, juce::Rectangle<int> clip,
                juce::Range<int> neededColumns, const RowRuns* runs)
{
    const juce::Image::BitmapData dest (picture, juce::Image::BitmapData::readWrite);
    return fillFrame (dest, frame, transform, clip, neededColumns, {}, nullptr, runs);
}

bool fillFrame (const juce::Image::BitmapData& dest, const juce::Image& frame, const juce::AffineTransform& transform,
                juce::Rectangle<int> clip, juce::Range<int> neededColumns, const std::function<void (int)>& startRow,
                const juce::Image::BitmapData* under, const RowRuns* runs)
{
    if (under != nullptr && dest.pixelFormat != juce::Image::ARGB)
        return false;

    if (frame.getFormat() != juce::Image::ARGB || ! kernelKnowsTheLayout (dest.pixelFormat)
        || transform.mat01 != 0.0f || transform.mat10 != 0.0f || transform.mat00 <= 0.0f || transform.mat11 <= 0.0f)
        return false;

    if (const auto shift = blittedByTheFramework (transform))
    {
        if (dest.pixelFormat != juce::Image::ARGB)
            return false;

        blit (dest, frame, *shift, clip.getIntersection (clip.withLeft (neededColumns.getStart()).withRight (neededColumns.getEnd())), startRow, under);
        return true;
    }

    // The clip as the framework builds it for a transformed image: the clip
    // region's edge table, cut to the image's transformed outline.
    const auto area = clip.getIntersection ({ dest.width, dest.height });

    if (area.isEmpty())
        return true;

    juce::EdgeTable table { juce::RectangleList<int> (area) };
    juce::Path outline;
    outline.addRectangle (frame.getBounds());
    table.clipToEdgeTable (juce::EdgeTable (table.getMaximumBounds(), outline, transform));

    if (table.isEmpty())
        return true;

    const juce::Image::BitmapData source (frame, juce::Image::BitmapData::readOnly);

    if (dest.pixelFormat == juce::Image::ARGB)
    {
        FrameFiller<juce::PixelARGB> filler (dest, source, transform, neededColumns, startRow, under, runs);
        table.iterate (filler);
        filler.finishRow();
    }
    else
    {
        // Without the runs: their stretches are filled four bytes a pixel.
        FrameFiller<juce::PixelRGB> filler (dest, source, transform, neededColumns, startRow, nullptr, nullptr);
        table.iterate (filler);
    }

    return true;
}
