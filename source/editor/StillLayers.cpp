// Stretching the packed still layers to the window, and drawing them.
#include "editor/StillLayers.h"

#include "editor/picture/PackedPicture.h"

namespace
{
// A picture's visible part, with a margin of the clear pixels around it, is
// stretched as the whole picture would be: the framework's bilinear samples
// near the part's edge read those clear pixels, as they would the picture's.
constexpr int clearMargin = 2;

// Each early return gives a layer without pixels but with a zero for every window row, so
// drawLayer skips it and opaqueFromRow finds nothing opaque in it.
ScaledLayer stretch (const PackedPicture& packed, juce::Rectangle<int> bounds)
{
    ScaledLayer layer;
    layer.opaqueColumns.resize ((size_t) bounds.getHeight());

    const auto canvas = juce::Rectangle<int> (packed.width, packed.height);
    const auto part = packed.visible.expanded (clearMargin).getIntersection (canvas);
    // At least 1 x 1, as the image is made before an empty visible part is ruled out below.
    juce::Image source (juce::Image::ARGB, juce::jmax (1, part.getWidth()), juce::jmax (1, part.getHeight()), true, juce::SoftwareImageType());

    if (packed.visible.isEmpty() || ! packed.expandInto (part, source, {}))
        return layer;

    // Within 0.2 % of its own size the framework draws a picture unstretched,
    // and so does this.
    const auto nearlyItsSize = [] (int from, int to) { return std::abs ((float) to / (float) from - 1.0f) < 0.002f; };
    juce::Rectangle<int> landed;
    juce::Image stretched;

    // Both axes must qualify: 960 to 961 is 0.10 % and stays unstretched, 960 to 962 is 0.21 % and
    // is stretched.
    if (nearlyItsSize (packed.width, bounds.getWidth()) && nearlyItsSize (packed.height, bounds.getHeight()))
    {
        landed = part.getIntersection (bounds);
        stretched = source.getClippedImage (landed - part.getPosition());
    }
    else
    {
        // Fitted from the whole canvas, not the part, so that the part gets the picture's own
        // scale and place.
        const auto toWindow = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (canvas.toFloat(), bounds.toFloat());
        // Rounded outwards to keep partly covered edge pixels: at half size, columns 101 to 301
        // land on 50.5 to 150.5 and take 50 to 151.
        landed = part.toFloat().transformedBy (toWindow).getSmallestIntegerContainer().getIntersection (bounds);

        if (landed.isEmpty())
            return layer;

        stretched = juce::Image (juce::Image::ARGB, landed.getWidth(), landed.getHeight(), true, juce::SoftwareImageType());
        // From the part to the canvas, to the window, then to the new image: in that example
        // column 0 goes to 101, 50.5 and 0.5.
        juce::Graphics (stretched).drawImageTransformed (source, juce::AffineTransform::translation (part.getPosition().toFloat())
                                                                     .followedBy (toWindow)
                                                                     .translated (-landed.getPosition().toFloat()));
    }

    if (landed.isEmpty())
        return layer;

    // Only a layer from the window's left edge covers columns from the left.
    if (landed.getX() == 0)
    {
        const juce::Image::BitmapData pixels (stretched, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* line = pixels.getLinePointer (y);
            int x = 0;

            // Counts only the unbroken run from the left: alphas 255, 255, 254, 255 give 2.
            while (x < pixels.width && line[x * pixels.pixelStride + juce::PixelARGB::indexA] == 255)
                ++x;

            layer.opaqueColumns[(size_t) (landed.getY() + y)] = x;
        }
    }

    layer.pixels = stretched;
    layer.position = landed.getPosition();
    return layer;
}
} // namespace

// Walks up from the bottom row and stops at the first one that falls short: counts 0, 5, 3, 9, 9
// with `right` 5 give row 3, although row 1 would do by itself.
int ScaledLayer::opaqueFromRow (int right) const noexcept
{
    auto first = std::numeric_limits<int>::max();

    for (auto y = (int) opaqueColumns.size(); --y >= 0 && opaqueColumns[(size_t) y] >= right;)
        first = y;

    return first;
}

int ScaledLayer::opaqueLeftOf (juce::Rectangle<int> area) const noexcept
{
    const auto inLayer = area - position;

    // The area's last column must lie within the layer on every row, or nothing is opaque up to
    // the edge. The area may begin left of the layer. A layer without pixels fails here too,
    // before its data is read.
    if (area.isEmpty() || ! pixels.getBounds().contains (inLayer.withLeft (inLayer.getRight() - 1)))
        return area.getRight();

    // Left of its visible part the layer is clear.
    const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::readOnly);
    auto left = juce::jmax (0, inLayer.getX());

    // `left` only moves right, so each row is scanned no further than the rows before it allow,
    // and the loop ends once no column is left.
    for (int y = inLayer.getY(); y < inLayer.getBottom() && left < inLayer.getRight(); ++y)
    {
        const auto* line = data.getLinePointer (y);
        auto x = inLayer.getRight();

        while (x > left && line[(x - 1) * data.pixelStride + juce::PixelARGB::indexA] == 255)
            --x;

        left = x;
    }

    return left + position.x;
}

// The reference stays good while other layers are added, as map entries do not move, but not past
// a call with another set or size, which clears them. Sets are told apart by address.
const ScaledLayer& StillLayers::layer (const ImageSet& pictures, const char* picture, juce::Rectangle<int> windowBounds)
{
    if (&pictures != set || windowBounds != bounds)
    {
        layers.clear();
        set = &pictures;
        bounds = windowBounds;
    }

    if (const auto found = layers.find (picture); found != layers.end())
        return found->second;

    const auto stored = pictures.still (picture);
    // A layer that came out without pixels is kept as well, so it is not expanded again at every
    // paint.
    return layers[picture] = stretch (PackedPicture::inStore (stored.data, (size_t) stored.size), bounds);
}

void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (layer.pixels.isValid() && ! area.isEmpty())
    {
        // The narrowed clip is undone afterwards, so the next layer drawn is not cut to this one's
        // area.
        g.saveState();
        g.reduceClipRegion (area);
        g.drawImageAt (layer.pixels, layer.position.x, layer.position.y);
        g.restoreState();
    }
}
