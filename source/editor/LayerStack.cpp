// Stacking the editor's layers a row at a time.
#include "editor/LayerStack.h"

#include "editor/picture/PictureKernels.h"

#include <cstring>
#include <memory>

namespace
{
// A layer's pixels within the area.
struct Part
{
    // In the coordinates of the area being stacked, not the layer's own.
    juce::Rectangle<int> area;
    std::unique_ptr<juce::Image::BitmapData> pixels;

    // Cuts the placed layer to `within` and maps only that piece. A layer 100 wide at x 50, cut to
    // 80..200, covers 80..150 and is read from its own column 30. With no overlap `pixels` stays
    // null.
    Part (const ScaledLayer& layer, juce::Rectangle<int> within)
        : area ((layer.pixels.getBounds() + layer.position).getIntersection (within))
    {
        if (layer.pixels.isValid() && ! area.isEmpty())
            pixels = std::make_unique<juce::Image::BitmapData> (layer.pixels, area.getX() - layer.position.x, area.getY() - layer.position.y,
                                                                area.getWidth(), area.getHeight());
    }

    // Null for a row the part does not reach, so callers may ask for any y, even past the area's
    // bottom.
    const juce::uint8* at (int y) const noexcept
    {
        return pixels != nullptr && y >= area.getY() && y < area.getBottom() ? pixels->getLinePointer (y - area.getY()) : nullptr;
    }
};
} // namespace

bool LayerStack::stack (juce::Rectangle<int> area, const Layers& under, const Frame& frame, const Layers& over, const RowSink& out)
{
    // An empty area reports the same false as a refused row, with `out` never called.
    if (area.isEmpty())
        return false;

    const auto width = area.getWidth();
    // The buffer is kept between calls; `pixels` is taken only after this, as resizing can move
    // it.
    row.resize ((size_t) width * 4);
    auto* const pixels = row.data();

    const auto partsOf = [&] (const Layers& layers)
    {
        std::vector<Part> parts;
        parts.reserve (layers.size());

        // Layers that miss the area are dropped here, so the background test below counts only
        // those that reach it.
        for (const auto* layer : layers)
            if (Part part (*layer, area); part.pixels != nullptr)
                parts.push_back (std::move (part));

        return parts;
    };

    const auto below = partsOf (under), above = partsOf (over);
    const auto blend = [&] (const Part& part, int y)
    {
        // Four bytes a pixel: a part at x 80 in an area from x 50 starts at byte 120.
        if (const auto* layerRow = part.at (y))
            picturekernels::blendRow (pixels + (part.area.getX() - area.getX()) * 4, layerRow, part.area.getWidth());
    };

    // A single layer under the frame that fills the area's rows is the
    // frame's background: the frame writes every pixel of a row from it.
    const auto* background = below.size() == 1 && below.front().area.getHorizontalRange() == area.getHorizontalRange() ? &below.front() : nullptr;

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        // The layers' pixels come from memory at every paint; a row's are
        // fetched while the rows before it are stacked.
        for (const auto* parts : { &below, &above })
            for (const auto& part : *parts)
                if (const auto* ahead = part.at (y + 2))
                    picturekernels::prefetch (ahead, part.area.getWidth() * 4);

        const auto inFrame = frame.drawn.contains (y);

        if (const auto* backgroundRow = background != nullptr ? background->at (y) : nullptr; inFrame && backgroundRow != nullptr)
        {
            frame.resampler.drawRow (y, frame.rows, pixels, backgroundRow);
        }
        else
        {
            // Both branches replace the whole row, since the buffer still holds the row before
            // with its frame and upper layers.
            if (backgroundRow != nullptr)
                std::memcpy (pixels, backgroundRow, (size_t) width * 4);
            else
            {
                std::fill (pixels, pixels + width * 4, (juce::uint8) 0);

                for (const auto& part : below)
                    blend (part, y);
            }

            // The row is both background and target here, so the frame goes over what was just
            // stacked.
            if (inFrame)
                frame.resampler.drawRow (y, frame.rows, pixels, pixels);
        }

        for (const auto& part : above)
            blend (part, y);

        // Rows already handed on stay where `out` put them; MVEditor::paintPicture then stacks the
        // whole area again offscreen.
        if (! out (y - area.getY(), pixels))
            return false;
    }

    return true;
}
