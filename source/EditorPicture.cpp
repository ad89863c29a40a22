// Stacking the editor's layers: the still-layer cache, layer copies and the blur.
#include "EditorPicture.h"

namespace
{
// The bounding box of the pixels that are not fully transparent.
juce::Rectangle<int> visiblePart (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Starts inside out, so the first pixel found sets all four edges. With none found, right
    // stays 0 and left stays at the image's width, which makes the result count as empty.
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
            {
                left = juce::jmin (left, x);
                // Right and bottom are exclusive: a lone visible pixel at (5, 7) gives 5, 7, 6, 8,
                // a rectangle of one by one.
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
        }
    }

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// The first window row from which every row of the layer is opaque across
// the whole window, or INT_MAX.
int firstOpaqueRow (const juce::Image& stretched)
{
    const juce::Image::BitmapData pixels (stretched, juce::Image::BitmapData::readOnly);
    auto first = std::numeric_limits<int>::max();

    // Scans upwards and stops at the first row with a pixel below full alpha. If rows 300 to 424
    // of 425 are opaque and row 299 is not, the result is 300; if row 424 is not, it stays
    // INT_MAX.
    for (int y = stretched.getHeight(); --y >= 0;)
    {
        const auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < stretched.getWidth(); ++x)
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 255)
                return first;

        first = y;
    }

    return first;
}
} // namespace

// The bounds must start at the origin, since they also place the drawing inside an image of just
// their size. The returned reference lasts until a call with other bounds clears the map; adding
// further layers leaves it valid.
const ScaledLayer& PictureCache::still (const char* data, int size, juce::Rectangle<int> bounds)
{
    if (bounds != scaledFor)
    {
        scaled.clear();
        scaledFor = bounds;
    }

    auto& layer = scaled[data];

    // A null image means nothing is kept yet, so a layer that failed to decode is tried again at
    // the next call.
    if (layer.pixels.isNull())
    {
        const auto source = juce::ImageCache::getFromMemory (data, size);

        if (! source.isValid())
            return layer;

        juce::Image stretched (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
        // The temporary context ends with this statement, so the drawing is finished before the
        // pixels are read below.
        juce::Graphics (stretched).drawImage (source, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);

        const auto visible = visiblePart (stretched);
        // Measured on the full stretched image, because the row is counted in the window and not
        // in the cut-out part.
        layer.opaqueFromRow = firstOpaqueRow (stretched);
        // A clipped image still refers to the full one's pixels; the copy lets the window-sized
        // image go.
        layer.pixels = visible.isEmpty() ? juce::Image() : stretched.getClippedImage (visible).createCopy();
        layer.position = visible.getPosition();
    }

    return layer;
}

void copyLayer (juce::Image& picture, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    // Nothing below checks the picture's own size, so this area must lie inside it.
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (! layer.pixels.isValid() || area.isEmpty())
        return;

    const juce::Image::BitmapData from (layer.pixels, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* source = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (area.getX() - layer.position.x, y - layer.position.y));

        if (picture.getFormat() == juce::Image::ARGB)
        {
            // Replaces whatever the picture held, alpha included, so it suits only the bottom
            // layer.
            std::memcpy (to.getPixelPointer (area.getX(), y), source, (size_t) area.getWidth() * sizeof (juce::PixelARGB));
        }
        else
        {
            auto* dest = reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (area.getX(), y));

            for (int x = 0; x < area.getWidth(); ++x)
                dest[x].set (source[x]);
        }
    }
}

void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (layer.pixels.isValid() && ! area.isEmpty())
    {
        // The saved state confines the narrower clip to this layer.
        g.saveState();
        g.reduceClipRegion (area);
        g.drawImageAt (layer.pixels, layer.position.x, layer.position.y);
        g.restoreState();
    }
}

void stackBlur (juce::Image& image)
{
    // The weights add up to 21 * 21 = 441, and 441 * 298 / 2^17 is about 1.0026. This slight
    // excess makes the truncating shift keep flat areas exact: 255 gives 255.67, stored as 255.
    // With 297 they would darken by one.
    constexpr int radius = 20, multiply = 298, shift = 17;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto width = pixels.width, height = pixels.height;
    const auto channels = pixels.pixelStride;

    // One line at a time: the line padded with its edge pixels, then two
    // running boxes of 21 pixels, whose convolution is the 1 ... 21 ... 1
    // triangle of 41 pixels; the sum is scaled and written back.
    constexpr int box = radius + 1;
    std::vector<int> padded, boxed;

    const auto blurLine = [&] (juce::uint8* first, int length, int step)
    {
        // A box of 21 fits at length + 20 places on length + 40 padded values, and the second box
        // at exactly length places on those.
        padded.resize ((size_t) (length + 2 * radius));
        boxed.resize ((size_t) (length + radius));

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length + 2 * radius; ++i)
                padded[(size_t) i] = first[juce::jlimit (0, length - 1, i - radius) * step + c];

            int sum = 0;
            for (int i = 0; i < box; ++i)
                sum += padded[(size_t) i];

            for (int j = 0; j < length + radius; ++j)
            {
                boxed[(size_t) j] = sum;
                // The sum slides by one value; after the last position there is no next value to
                // read.
                if (j + box < length + 2 * radius)
                    sum += padded[(size_t) (j + box)] - padded[(size_t) j];
            }

            sum = 0;
            for (int j = 0; j < box; ++j)
                sum += boxed[(size_t) j];

            for (int i = 0; i < length; ++i)
            {
                // Entries i to i + 20 of the boxed line cover padded values i to i + 40, centred
                // on pixel i. Writing in place is fine, as the channel was already copied into the
                // padded line.
                first[i * step + c] = (juce::uint8) ((sum * multiply) >> shift);
                if (i + box < length + radius)
                    sum += boxed[(size_t) (i + box)] - boxed[(size_t) i];
            }
        }
    };

    for (int y = 0; y < height; ++y)
        blurLine (pixels.getLinePointer (y), width, channels);

    // Runs on the finished rows, stepping a whole line of bytes per pixel, so the two passes
    // together blur in both directions.
    for (int x = 0; x < width; ++x)
        blurLine (pixels.getPixelPointer (x, 0), height, pixels.lineStride);
}
