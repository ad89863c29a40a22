// Stacking the editor's layers: the still-layer cache, the row-by-row stack, and the blur.
#include "editor/PictureCache.h"

#include "editor/WindowBuffer.h"
#include "editor/picture/PagedImage.h"
#include "editor/picture/PngReader.h"
#include "editor/picture/PictureKernels.h"

#include <cstring>

namespace
{
// The bounding box of the pixels that are not fully transparent.
juce::Rectangle<int> visiblePart (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), top = image.getHeight(), right = 0, bottom = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
        }
    }

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

// For each row, how many pixels from the left are fully opaque.
std::vector<int> opaqueColumns (const juce::Image& stretched)
{
    const juce::Image::BitmapData pixels (stretched, juce::Image::BitmapData::readOnly);
    std::vector<int> columns ((size_t) stretched.getHeight());

    for (int y = 0; y < stretched.getHeight(); ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        int x = 0;

        while (x < stretched.getWidth() && line[x * pixels.pixelStride + juce::PixelARGB::indexA] == 255)
            ++x;

        columns[(size_t) y] = x;
    }

    return columns;
}

// Stretches a decoded layer to the window and keeps its visible part.
ScaledLayer stretch (const juce::Image& source, juce::Rectangle<int> bounds)
{
    ScaledLayer layer;
    layer.stretched = true;

    if (! source.isValid())
        return layer;

    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (source.getBounds().toFloat(), bounds.toFloat());
    juce::Image stretched (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, PagedImageType());
    juce::Graphics (stretched).drawImageTransformed (source, placement);

    const auto visible = visiblePart (stretched);
    layer.opaqueColumns = opaqueColumns (stretched);
    layer.pixels = visible.isEmpty() ? juce::Image() : stretched.getClippedImage (visible).createCopy();
    layer.position = visible.getPosition();
    return layer;
}

// The framework's image cache is keyed by where the encoded data lies.
juce::int64 cacheKey (StillImage still)
{
    return (juce::int64) (juce::pointer_sized_int) still.data;
}

// The still layers the last editor to go had stretched to its window, kept
// for a minute, so that opening the window again at that size, in this
// instance or another, finds them made. Up to 40 MB is kept; the framework
// deletes the keeper at shutdown. The frames need no keeping: they are read
// in place from the binary.
class KeptPictures : public juce::DeletedAtShutdown,
                     private juce::Timer
{
public:
    using Stills = std::map<const char*, ScaledLayer>;

    ~KeptPictures() override
    {
        letGo();
        clearSingletonInstance();
    }

    void keep (Stills layers, juce::Rectangle<int> layersFor)
    {
        letGo();

        if (! layers.empty() && bytesOf (layers) <= maximumBytes)
        {
            stills = std::move (layers);
            stillsFor = layersFor;
            startTimer (keptForMs);
        }
    }

    // The kept still layers if they were made for these bounds.
    Stills takeStills (juce::Rectangle<int> bounds)
    {
        Stills layers;

        if (bounds == stillsFor)
            std::swap (layers, stills);

        letGo();
        return layers;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (KeptPictures)

private:
    static constexpr size_t maximumBytes = 40u << 20;
    static constexpr int keptForMs = 60000;

    static size_t bytesOf (const Stills& layers)
    {
        size_t bytes = 0;

        for (const auto& [data, layer] : layers)
            if (layer.pixels.isValid())
            {
                const juce::Image::BitmapData pixels (layer.pixels, juce::Image::BitmapData::readOnly);
                bytes += (size_t) pixels.lineStride * (size_t) pixels.height + layer.opaqueColumns.size() * sizeof (int);
            }

        return bytes;
    }

    void letGo()
    {
        stopTimer();
        stills.clear();
        stillsFor = {};
    }

    void timerCallback() override
    {
        letGo();
        giveFreedMemoryBack();
    }

    Stills stills;
    juce::Rectangle<int> stillsFor;
};

JUCE_IMPLEMENT_SINGLETON (KeptPictures)
} // namespace

int ScaledLayer::opaqueLeftOf (juce::Rectangle<int> area) const noexcept
{
    const auto inLayer = area - position;

    if (area.isEmpty() || ! pixels.getBounds().contains (inLayer.withLeft (inLayer.getRight() - 1)))
        return area.getRight();

    // Left of its visible part the layer is clear.
    const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::readOnly);
    auto left = juce::jmax (0, inLayer.getX());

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

void PictureCache::forBounds (juce::Rectangle<int> bounds)
{
    if (bounds != scaledFor)
    {
        scaled = KeptPictures::getInstance()->takeStills (bounds);
        scaledFor = bounds;
    }
}

const ScaledLayer& PictureCache::still (StillImage image, juce::Rectangle<int> bounds)
{
    // A paint has prepared its layers already.
    if (const auto* layer = stretchedFor (image, bounds))
        return *layer;

    prepare ({ image }, bounds);

    // A picture the set does not have is an empty layer.
    auto& layer = scaled[image.data];
    layer.stretched = true;
    return layer;
}

const ScaledLayer* PictureCache::stretchedFor (StillImage image, juce::Rectangle<int> bounds) const
{
    const auto layer = scaled.find (image.data);
    return bounds == scaledFor && layer != scaled.end() && layer->second.stretched ? &layer->second : nullptr;
}

void PictureCache::prepare (std::initializer_list<StillImage> wanted, juce::Rectangle<int> bounds)
{
    forBounds (bounds);

    // Each task fills its own layer; the map's nodes stay where they are.
    struct Task
    {
        StillImage image;
        ScaledLayer* layer;
        juce::Image decoded;
    };

    std::vector<Task> tasks;

    for (auto image : wanted)
        if (image.data != nullptr)
            if (auto& layer = scaled[image.data]; ! layer.stretched && std::none_of (tasks.begin(), tasks.end(), [&] (auto& t) { return t.layer == &layer; }))
                tasks.push_back ({ image, &layer, {} });

    if (tasks.empty())
        return;

    stretchedCount += (int) tasks.size();

    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (auto i = next++; i < tasks.size(); i = next++)
        {
            // Decoding is the larger part of the work. The cache is only read
            // here: adding to it starts its timer, which is the message thread's.
            auto& task = tasks[i];
            auto source = juce::ImageCache::getFromHashCode (cacheKey (task.image));

            if (source.isNull())
                source = task.decoded = readPng (task.image.data, (size_t) task.image.size);

            *task.layer = stretch (source, bounds);
        }
    };

    for (int i = 0; i < helpers.getNumThreads(); ++i)
        helpers.addJob (std::function<void()> (work));

    work();

    // Waits for the helpers' last tasks; those that never started are dropped.
    helpers.removeAllJobs (false, -1);

    for (auto& task : tasks)
        if (task.decoded.isValid())
            juce::ImageCache::addImageToCache (task.decoded, cacheKey (task.image));

    // The cache lets a decoded layer go within seven seconds of its last use.
    memoryTrim.startTimer (8000);
}

PictureCache::~PictureCache()
{
    KeptPictures::getInstance()->keep (std::move (scaled), scaledFor);
    frames.reset();
    giveFreedMemoryBack();
}

void PictureCache::MemoryTrim::timerCallback()
{
    stopTimer();
    giveFreedMemoryBack();
}

FrameStore& PictureCache::framesOf (const ImageSet& set)
{
    if (! frames || &frames->set != &set)
    {
        frames.reset();
        frames.emplace (set);
    }

    return *frames;
}

juce::Image* PictureCache::rgbCopy (juce::Rectangle<int> area)
{
    if (area.isEmpty() || ! kernelKnowsTheLayout (juce::Image::RGB))
        return nullptr;

    if (offscreenRGB.getBounds() != area.withZeroOrigin())
        offscreenRGB = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

    return &offscreenRGB;
}

bool PictureCache::stackRows (juce::Rectangle<int> area, juce::Rectangle<int> bounds, const ScaledLayer& background,
                              const StillsAbove& above, juce::Range<int> frameRows, const FrameRow& drawFrame, const RowSink& out)
{
    area = area.getIntersection (bounds);

    if (area.isEmpty())
        return false;

    const auto width = area.getWidth();
    row.resize ((size_t) width * 4);
    auto* const pixels = row.data();

    // Each layer's pixels within the area.
    struct Part
    {
        juce::Rectangle<int> area;
        std::unique_ptr<juce::Image::BitmapData> pixels;

        const juce::uint8* at (int y) const noexcept
        {
            return pixels != nullptr && y >= area.getY() && y < area.getBottom() ? pixels->getLinePointer (y - area.getY()) : nullptr;
        }
    };

    const auto partOf = [&] (const ScaledLayer& layer)
    {
        Part part;
        part.area = (layer.pixels.getBounds() + layer.position).getIntersection (area);

        if (layer.pixels.isValid() && ! part.area.isEmpty())
            part.pixels = std::make_unique<juce::Image::BitmapData> (layer.pixels, part.area.getX() - layer.position.x, part.area.getY() - layer.position.y,
                                                                     part.area.getWidth(), part.area.getHeight());

        return part;
    };

    std::vector<Part> parts;
    parts.reserve (above.size() + 1);
    parts.push_back (partOf (background));

    for (const auto* layer : above)
        if (auto part = partOf (*layer); part.pixels)
            parts.push_back (std::move (part));

    const auto& under = parts.front();
    const auto underWholeRows = under.area.getHorizontalRange() == area.getHorizontalRange();

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        // The layers' pixels come from memory at every paint; a row's are
        // fetched while the rows before it are stacked.
        for (const auto& part : parts)
            if (const auto* ahead = part.at (y + 2))
                picturekernels::prefetch (ahead, part.area.getWidth() * 4);

        // Where the background fills the row, the frame writes every pixel
        // of it from the background's own row.
        const auto* backgroundRow = under.at (y);
        const auto inFrame = frameRows.contains (y);

        if (inFrame && backgroundRow != nullptr && underWholeRows)
        {
            drawFrame (y, pixels, backgroundRow);
        }
        else
        {
            if (backgroundRow == nullptr || ! underWholeRows)
                std::fill (pixels, pixels + width * 4, (juce::uint8) 0);

            if (backgroundRow != nullptr)
                std::memcpy (pixels + (under.area.getX() - area.getX()) * 4, backgroundRow, (size_t) under.area.getWidth() * 4);

            if (inFrame)
                drawFrame (y, pixels, pixels);
        }

        for (size_t i = 1; i < parts.size(); ++i)
            if (const auto* layerRow = parts[i].at (y))
                picturekernels::blendRow (pixels + (parts[i].area.getX() - area.getX()) * 4, layerRow, parts[i].area.getWidth());

        if (! out (y - area.getY(), pixels))
            return false;
    }

    return true;
}

void drawLayer (juce::Graphics& g, const ScaledLayer& layer, juce::Rectangle<int> clip)
{
    const auto area = (layer.pixels.getBounds() + layer.position).getIntersection (clip);

    if (layer.pixels.isValid() && ! area.isEmpty())
    {
        g.saveState();
        g.reduceClipRegion (area);
        g.drawImageAt (layer.pixels, layer.position.x, layer.position.y);
        g.restoreState();
    }
}

void stackBlur (juce::Image& image, int radius)
{
    // The stack blur's table: the smallest shift whose multiplier, rounded
    // up, reaches 256 (298 and 17 at radius 20).
    const auto weights = (radius + 1) * (radius + 1);
    auto shift = 0;
    while (((1 << shift) + weights - 1) / weights < 256)
        ++shift;
    const auto multiply = ((1 << shift) + weights - 1) / weights;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto width = pixels.width, height = pixels.height;
    const auto channels = pixels.pixelStride;

    // One line at a time: the line padded with its edge pixels, then two
    // running boxes of r + 1 pixels, whose convolution is the 1 ... r + 1 ... 1
    // triangle of 2r + 1 pixels; the sum is scaled and written back.
    const auto box = radius + 1;
    std::vector<int> padded, boxed;

    const auto blurLine = [&] (juce::uint8* first, int length, int step)
    {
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
                if (j + box < length + 2 * radius)
                    sum += padded[(size_t) (j + box)] - padded[(size_t) j];
            }

            sum = 0;
            for (int j = 0; j < box; ++j)
                sum += boxed[(size_t) j];

            for (int i = 0; i < length; ++i)
            {
                first[i * step + c] = (juce::uint8) ((sum * multiply) >> shift);
                if (i + box < length + radius)
                    sum += boxed[(size_t) (i + box)] - boxed[(size_t) i];
            }
        }
    };

    for (int y = 0; y < height; ++y)
        blurLine (pixels.getLinePointer (y), width, channels);

    for (int x = 0; x < width; ++x)
        blurLine (pixels.getPixelPointer (x, 0), height, pixels.lineStride);
}
