// The frame's fill: the framework's edge table and transformed-image fill,
// with the fully opaque runs handed to the vector kernel.
#include "editor/picture/FrameFill.h"

#include "editor/picture/PictureKernels.h"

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
                 juce::Range<int> neededColumns, const std::function<void (int)>& startRowIn, const juce::Image::BitmapData* underIn)
        : framework (dest, source, transform, 255, juce::Graphics::mediumResamplingQuality),
          startRow (startRowIn),
          under (underIn),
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
        picturekernels::blendLine (line, columns.data(), span.data());
        filledTo = juce::jmax (filledTo, drawn.getEnd());
        return true;
    }

    juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<DestPixel, juce::PixelARGB, false> framework;
    const std::function<void (int)>& startRow;
    const juce::Image::BitmapData* const under;
    const juce::AffineTransform inverse;
    const juce::Range<int> needed;
    const juce::Image::BitmapData& destData;
    std::vector<int> positions;
    std::vector<std::int16_t> columns;
    std::vector<std::uint8_t> span;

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
                juce::Range<int> neededColumns)
{
    if (! fillFrame (picture, frame, transform, clip, neededColumns))
    {
        juce::Graphics g (picture);
        g.reduceClipRegion (clip);
        g.drawImageTransformed (frame, transform);
    }
}

bool fillFrame (juce::Image& picture, const juce::Image& frame, const juce::AffineTransform& transform, juce::Rectangle<int> clip,
                juce::Range<int> neededColumns)
{
    const juce::Image::BitmapData dest (picture, juce::Image::BitmapData::readWrite);
    return fillFrame (dest, frame, transform, clip, neededColumns, {}, nullptr);
}

bool fillFrame (const juce::Image::BitmapData& dest, const juce::Image& frame, const juce::AffineTransform& transform,
                juce::Rectangle<int> clip, juce::Range<int> neededColumns, const std::function<void (int)>& startRow,
                const juce::Image::BitmapData* under)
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
        FrameFiller<juce::PixelARGB> filler (dest, source, transform, neededColumns, startRow, under);
        table.iterate (filler);
        filler.finishRow();
    }
    else
    {
        FrameFiller<juce::PixelRGB> filler (dest, source, transform, neededColumns, startRow, nullptr);
        table.iterate (filler);
    }

    return true;
}
