// The animation's frames of one picture set, read in place and expanded as painted.
#include "editor/FrameStore.h"

#include "editor/picture/PagedImage.h"

FrameStore::FrameStore (const ImageSet& pictures)
    : set (pictures),
      width (pictures.width()),
      height (pictures.height())
{
    rowRuns.width = width;
    rowRuns.starts.resize ((size_t) height);

    for (int k = 0; k < ImageSet::numFrames; ++k)
    {
        const auto stored = set.frame (k);
        auto frame = PackedRuns::inStore (stored.data, (size_t) stored.size);

        if (frame.isValid() && frame.width == width && frame.height == height)
            encoded[(size_t) k] = std::move (frame);
    }
}

const juce::Image& FrameStore::frame (int k, juce::Rectangle<int> area)
{
    begin (k, area);
    expandTo (height);
    return image;
}

const juce::Image& FrameStore::begin (int k, juce::Rectangle<int> area)
{
    // Pages of its own: the image goes back to the system with the editor.
    if (image.isNull())
        image = juce::Image (juce::Image::ARGB, width, height, true, PagedImageType());

    area = area.getIntersection (image.getBounds());

    if (k == shown && shownArea.contains (area))
        return image;

    if (k == shown)
    {
        expandTo (height);
        area = area.getUnion (shownArea);
    }

    std::fill (rowRuns.starts.begin(), rowRuns.starts.end(), nullptr);
    pending = area.isEmpty() || ! holds (k) ? nullptr : encoded[(size_t) k].unpack (area.getY(), area.getBottom(), unpackedRuns);
    pendingRow = area.getY() / rowsPerBand * rowsPerBand;

    // A frame the binary does not hold whole is drawn clear.
    if (pending == nullptr && ! area.isEmpty())
        image.clear (area);

    shown = k;
    shownArea = area;
    return image;
}

void FrameStore::expandTo (int row)
{
    if (pending == nullptr)
        return;

    const auto end = juce::jmin (row, shownArea.getBottom());

    if (pendingRow < end)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (; pendingRow < end; ++pendingRow)
        {
            rowRuns.starts[(size_t) pendingRow] = pending;
            FrameRuns::expandRow (pending, pendingRow >= shownArea.getY() ? reinterpret_cast<juce::uint32*> (pixels.getLinePointer (pendingRow)) : nullptr,
                                  width, shownArea.getX(), shownArea.getRight());
        }
    }

    if (pendingRow >= shownArea.getBottom())
        pending = nullptr;
}
