// The animation frame stretched over the editor's picture by a plain
// bilinear resampler, one row of the picture at a time.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The frame is laid over `placed` (in the picture's pixels; its corners may
// lie between pixels) and drawn in the picture's `columns`. Each pixel takes
// the four frame pixels around where its centre falls, found in 1/256 of a
// frame pixel, and a pixel the frame's outline cuts is weighed by how much
// of it the frame covers. Drawing the frame with the framework gives the
// same picture within 2 levels of 255 a channel: its positions and edge
// coverage round a little differently. A frame laid within 1/8 pixel of a
// whole-pixel shift, at its own size to 0.2 %, is shifted by that, as the
// framework does, and its pixels are the frame's own.
class FrameRows;

class FrameResampler
{
public:
    FrameResampler (int frameWidth, int frameHeight, juce::Rectangle<float> placed, juce::Range<int> columns);

    // The picture's rows the frame covers, wholly or partly.
    juce::Range<int> rows() const noexcept { return coveredRows; }

    // The frame's pixels that rows [top, bottom) read.
    juce::Rectangle<int> areaRead (int top, int bottom) const noexcept;

    // Blends the frame over picture row y, reading the frame's rows from
    // `frame` (a shifted frame's row straight from its runs). `dest` and
    // `under` are the row's pixels and what lies under them, both at the
    // first of the columns, in premultiplied ARGB; they may be the same row.
    // Where they differ every column is written, from `under` where the
    // frame leaves it.
    void drawRow (int y, FrameRows& frame, juce::uint8* dest, const juce::uint8* under);

private:
    struct Axis
    {
        double origin = 0, step = 1; // a picture pixel's centre in the frame is origin + step (i + 0.5)
        float start = 0, end = 0;    // the outline, in picture pixels

        int position (int i) const noexcept; // in 1/256 pixel, less half a pixel
        int coverage (int i) const noexcept; // of pixel i by the outline, of 256
    };

    // The last frame row that picture row y reads.
    int lastRowReadBy (int y) const noexcept;

    void drawPartly (int y, int x, int cover, const juce::Image::BitmapData& frame, juce::uint8* dest, const juce::uint8* under) const;

    const int width, height;
    Axis across, down;
    juce::Range<int> columns, fullColumns, coveredColumns, coveredRows;
    std::vector<int> positions; // one a column of `columns`
    juce::Point<int> shift;     // where a frame drawn unstretched lies
    bool shifted = false;
    std::vector<std::int16_t> scratchColumns;
    std::vector<juce::uint8> span;
};
