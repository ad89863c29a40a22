// The frame's plain bilinear resampler.
#include "editor/picture/FrameResampler.h"

#include "editor/FrameStore.h"
#include "editor/picture/PictureKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
void copyRow (juce::uint8* dest, const juce::uint8* under, int from, int to) noexcept
{
    // The two pointers may be one row drawn in place; its pixels are then already there, and
    // memcpy must not be given overlapping memory.
    if (dest != under && from < to)
        std::memcpy (dest + from * 4, under + from * 4, (size_t) (to - from) * 4);
}

// A line of the frame, `hiResY` down it, for the kernels.
picturekernels::Line lineOf (const juce::Image::BitmapData& frame, int hiResY) noexcept
{
    picturekernels::Line line;
    line.source = frame.data;
    line.sourceLineStride = frame.lineStride;
    line.maxX = frame.width - 1;
    line.maxY = frame.height - 1;
    line.hiResY = hiResY;
    return line;
}

} // namespace

// Maps the centre of pixel i back into the frame, in 1/256 pixel less half a pixel, so that `>> 8`
// gives the first of the two pixels to mix and `& 255` the weight of the second. A frame of 100
// drawn 200 wide from 0 has step 0.5: pixel 1 gives 192 - 128 = 64, and pixel 0 gives 64 - 128 =
// -64, whose first pixel is -1, outside the frame.
int FrameResampler::Axis::position (int i) const noexcept
{
    return (int) std::floor ((origin + step * (i + 0.5)) * 256.0) - 128;
}

// How much of pixel i the outline covers, from 0 to 256. From 10.25 to 20.5, pixel 10 gets 192 and
// pixel 20 gets 128.
int FrameResampler::Axis::coverage (int i) const noexcept
{
    const auto covered = juce::jmin ((float) i + 1.0f, end) - juce::jmax ((float) i, start);
    return (int) (256.0f * juce::jlimit (0.0f, 1.0f, covered));
}

FrameResampler::FrameResampler (int frameWidth, int frameHeight, juce::Rectangle<float> placed, juce::Range<int> neededColumns)
    : width (frameWidth), height (frameHeight), columns (neededColumns)
{
    // A frame stretched by less than 0.2 % and placed within 1/8 pixel past
    // a whole-pixel corner is shifted there unstretched, as the framework
    // draws it.
    const auto tx = (int) (placed.getX() * 256.0f), ty = (int) (placed.getY() * 256.0f);

    if (std::abs (placed.getWidth() / (float) width - 1.0f) < 0.002f && std::abs (placed.getHeight() / (float) height - 1.0f) < 0.002f
        && ((tx | ty) & 224) == 0)
    {
        // `across`, `down` and `positions` stay unset on this path, so the other methods test
        // `shifted` before they use them.
        shifted = true;
        shift = { (tx + 128) >> 8, (ty + 128) >> 8 };
        coveredColumns = columns.getIntersectionWith ({ shift.x, shift.x + width });
        coveredRows = { shift.y, shift.y + height };
        return;
    }

    const auto axis = [] (int frameSize, float start, float size)
    {
        Axis a;
        a.step = (double) frameSize / (double) size;
        a.origin = -(double) start * a.step;
        a.start = start;
        a.end = start + size;
        return a;
    };

    across = axis (width, placed.getX(), placed.getWidth());
    down = axis (height, placed.getY(), placed.getHeight());

    // `outer` takes in the pixels the outline touches, `inner` only those it covers whole: 10.25
    // to 20.5 gives 10 to 21 and 11 to 20. The jmax keeps `inner` empty, not reversed, where the
    // outline lies within one pixel.
    const auto outer = [] (const Axis& a) { return juce::Range<int> ((int) std::floor (a.start), (int) std::ceil (a.end)); };
    const auto inner = [] (const Axis& a) { return juce::Range<int> ((int) std::ceil (a.start), juce::jmax ((int) std::ceil (a.start), (int) std::floor (a.end))); };
    coveredColumns = columns.getIntersectionWith (outer (across));
    fullColumns = columns.getIntersectionWith (inner (across));
    coveredRows = outer (down);

    // Columns map alike on each row, so their positions are worked out once, indexed from the
    // first needed column.
    positions.resize ((size_t) columns.getLength());

    for (int x = columns.getStart(); x < columns.getEnd(); ++x)
        positions[(size_t) (x - columns.getStart())] = across.position (x);

    scratchColumns.resize ((size_t) (width + 2) * 4);
    span.resize ((size_t) columns.getLength() * 4);
}

juce::Rectangle<int> FrameResampler::areaRead (int top, int bottom) const noexcept
{
    const juce::Rectangle<int> frame (width, height);
    top = juce::jmax (top, coveredRows.getStart());
    bottom = juce::jmin (bottom, coveredRows.getEnd());

    if (top >= bottom || coveredColumns.isEmpty())
        return {};

    if (shifted)
        return juce::Rectangle<int>::leftTopRightBottom (coveredColumns.getStart(), top, coveredColumns.getEnd(), bottom) - shift;

    // Positions rise with x, so the two end columns bound the read. The 2 takes in the second
    // pixel of the pair and makes the end exclusive; the intersection drops neighbours beyond the
    // frame's edge.
    const auto left = positions[(size_t) (coveredColumns.getStart() - columns.getStart())] >> 8;
    const auto right = positions[(size_t) (coveredColumns.getEnd() - 1 - columns.getStart())] >> 8;
    return juce::Rectangle<int>::leftTopRightBottom (left, down.position (top) >> 8, right + 2, (down.position (bottom - 1) >> 8) + 2)
        .getIntersection (frame);
}

// The lower row of the pair that row y mixes, or the one row a shifted frame copies from, held
// within the frame.
int FrameResampler::lastRowReadBy (int y) const noexcept
{
    return juce::jlimit (0, height - 1, shifted ? y - shift.y : (down.position (y) >> 8) + 1);
}

// `dest` and `under` start at the first needed column, not at the picture's left edge, hence `at`.
void FrameResampler::drawRow (int y, FrameRows& rows, juce::uint8* dest, const juce::uint8* under)
{
    const auto at = [&] (int x) { return x - columns.getStart(); };

    if (! coveredRows.contains (y) || coveredColumns.isEmpty())
    {
        copyRow (dest, under, 0, columns.getLength());
        return;
    }

    copyRow (dest, under, 0, at (coveredColumns.getStart()));
    copyRow (dest, under, at (coveredColumns.getEnd()), columns.getLength());

    if (shifted)
    {
        const auto first = coveredColumns.getStart();
        rows.blendRow (y - shift.y, first - shift.x, coveredColumns.getEnd() - shift.x, dest + at (first) * 4, under + at (first) * 4);
        return;
    }

    rows.expandThrough (lastRowReadBy (y));
    const auto& frame = rows.pixels();

    // A row the outline cuts is weighed pixel by pixel, as are the columns it cuts.
    if (const auto rowCover = down.coverage (y); rowCover < 256)
    {
        // Both covers are in 256ths, so half a row and three quarters of a column give 128 * 192 /
        // 256 = 96.
        for (auto x = coveredColumns.getStart(); x < coveredColumns.getEnd(); ++x)
            drawPartly (y, x, rowCover * across.coverage (x) / 256, frame, dest, under);

        return;
    }

    // Only the outline's two columns can be partly covered.
    const auto first = coveredColumns.getStart(), last = coveredColumns.getEnd() - 1;

    if (! fullColumns.contains (first))
        drawPartly (y, first, across.coverage (first), frame, dest, under);

    // An outline within one column has `first` equal to `last`, which must not be blended twice.
    if (last != first && ! fullColumns.contains (last))
        drawPartly (y, last, across.coverage (last), frame, dest, under);

    if (fullColumns.isEmpty())
        return;

    const auto i = fullColumns.getStart() - columns.getStart();
    auto line = lineOf (frame, down.position (y));
    line.hiResX = positions.data() + i;
    // At step 1 neighbouring positions lie a whole frame pixel apart.
    line.wholeSteps = across.step == 1.0;
    line.dest = dest + i * 4;
    line.under = under != dest ? under + i * 4 : nullptr;
    line.numPixels = fullColumns.getLength();
    picturekernels::blendLine (line, scratchColumns.data(), span.data());
}

void FrameResampler::drawPartly (int y, int x, int cover, const juce::Image::BitmapData& frame, juce::uint8* dest, const juce::uint8* under) const
{
    const auto i = x - columns.getStart();
    juce::uint8 pixel[4];
    picturekernels::samplePixel (lineOf (frame, down.position (y)), positions[(size_t) i], pixel);

    // The pixels are premultiplied, so colour and alpha scale together: 200 at cover 192 becomes
    // 150, and cover 256 changes nothing.
    for (auto& channel : pixel)
        channel = (juce::uint8) ((channel * cover) >> 8);

    picturekernels::blendRowOver (dest + i * 4, under + i * 4, pixel, 1);
}
