// The animation's frames of one picture set, read in place and expanded as read.
#include "editor/FrameStore.h"

#include "editor/picture/PictureKernels.h"

// Reads packed frames into one reusable image, or blends their rows straight from the runs without
// filling it. A read only unpacks the wanted area; expanding and blending then step through its
// rows from the top down. The store keeps the frames that match its set's size and lends out a
// single reader, so asking for another frame changes what the last call returned.
FrameRows::FrameRows (int width, int height)
    : picture (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType()),
      bitmap (picture, juce::Image::BitmapData::readWrite)
{
}

// Pictures are told apart by address, and later calls still use the pointer, so the picture must
// outlive its use here.
void FrameRows::read (const PackedPicture* next, juce::Rectangle<int> wanted)
{
    wanted = wanted.getIntersection (picture.getBounds());

    const auto kept = next == shown && ! rowsLeftOut;

    if (kept && area.contains (wanted))
        return;

    // Another area of the picture read keeps what it has expanded.
    if (kept)
    {
        expandThrough (area.getBottom() - 1);
        wanted = wanted.getUnion (area);
    }

    const auto readable = next != nullptr && next->isValid() && next->width == picture.getWidth() && next->height == picture.getHeight();
    pending = wanted.isEmpty() || ! readable ? nullptr : next->unpack (wanted.getY(), wanted.getBottom(), unpacked);
    // Unpacking starts at a band's first row, which may lie above the area's top.
    pendingRow = wanted.getY() / PackedPicture::rowsPerBand * PackedPicture::rowsPerBand;

    // With no runs to expand, the image would go on showing the picture read before.
    if (pending == nullptr && ! wanted.isEmpty())
        picture.clear (wanted);

    shown = next;
    area = wanted;
    rowsLeftOut = false;
}

void FrameRows::expandThrough (int row)
{
    if (pending == nullptr)
        return;

    const auto end = juce::jmin (row + 1, area.getBottom());

    // Rows above the area are stepped through without a destination, since the runs are reached
    // only in order.
    for (; pendingRow < end; ++pendingRow)
        PackedPicture::expandRow (pending, pendingRow >= area.getY() ? reinterpret_cast<juce::uint32*> (bitmap.getPixelPointer (area.getX(), pendingRow)) : nullptr,
                                  shown->width, area.getX(), area.getRight());

    if (pendingRow >= area.getBottom())
        pending = nullptr;
}

void FrameRows::blendRow (int row, int left, int right, juce::uint8* dest, const juce::uint8* under)
{
    // A row left out asked for again (a paint that stacks its rows once
    // more, from the top) has the picture read afresh.
    if (rowsLeftOut && (pending == nullptr || pendingRow > row))
        read (shown, area);

    expandThrough (row - 1);

    // The runs serve only the next row within the area's columns; a row already expanded or
    // cleared comes from the image.
    if (pending == nullptr || pendingRow != row || ! area.getHorizontalRange().contains ({ left, right }))
    {
        expandThrough (row);
        picturekernels::blendRowOver (dest, under, bitmap.getPixelPointer (left, row), right - left);
        return;
    }

    PackedPicture::blendRow (pending, dest, under, shown->width, left, right);
    // The image now lacks this row, so the next read must not take its early return.
    rowsLeftOut = true;

    if (++pendingRow >= area.getBottom())
        pending = nullptr;
}

FrameStore::FrameStore (const ImageSet& pictures)
    : set (pictures),
      width (pictures.width()),
      height (pictures.height()),
      reader (width, height)
{
    for (int k = 0; k < ImageSet::numFrames; ++k)
    {
        const auto stored = set.frame (k);
        auto frame = PackedPicture::inStore (stored.data, (size_t) stored.size);

        if (frame.isValid() && frame.width == width && frame.height == height)
        {
            scene = scene.isEmpty() ? frame.visible : scene.getUnion (frame.visible);
            encoded[(size_t) k] = std::move (frame);
        }
    }
}

FrameRows& FrameStore::rows (int k, juce::Rectangle<int> area)
{
    // A frame the binary does not hold whole is drawn clear.
    reader.read (holds (k) ? &encoded[(size_t) k] : nullptr, area);
    return reader;
}

const juce::Image& FrameStore::frame (int k, juce::Rectangle<int> area)
{
    auto& r = rows (k, area);
    // The row is clamped to the area's bottom, so nothing below it is expanded.
    r.expandThrough (height - 1);
    return r.image();
}
