// The animation's frames, made as they are asked for and kept packed.
#include "editor/FrameStore.h"

#include "editor/picture/PagedImage.h"
#include "editor/picture/PngReader.h"

#include <lz4.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

void giveFreedMemoryBack() noexcept
{
   #if defined(__GLIBC__)
    malloc_trim (0);
   #endif
}

FrameStore::FrameStore (int frameWidth, int frameHeight, std::function<juce::Image (int, Scratch&)> decoder, std::function<void (int)> afterPacking)
    : juce::Thread ("Morvent frames"),
      width (frameWidth),
      height (frameHeight),
      decode (std::move (decoder)),
      packedOne (std::move (afterPacking)),
      bands ((frameHeight + rowsPerBand - 1) / rowsPerBand),
      image (juce::Image::ARGB, frameWidth, frameHeight, true, PagedImageType())
{
}

FrameStore::~FrameStore() = default;

void FrameStore::startWorker()
{
    if (! started)
        started = startThread (juce::Thread::Priority::low);
}

void FrameStore::want (int k)
{
    auto expected = (int) unasked;

    if (! states[(size_t) k].compare_exchange_strong (expected, asked))
        return;

    {
        const juce::ScopedLock lock (queueLock);
        queue.push_back (k);
    }

    notify();
}

int FrameStore::nextAsked()
{
    const juce::ScopedLock lock (queueLock);

    if (queue.empty())
        return -1;

    const auto k = queue.front();
    queue.pop_front();
    return k;
}

bool FrameStore::claim (int k) noexcept
{
    for (auto state = states[(size_t) k].load(); state == unasked || state == asked;)
        if (states[(size_t) k].compare_exchange_weak (state, making))
            return true;

    return false;
}

void FrameStore::keep (int k, const Runs& runs)
{
    encoded[(size_t) k] = pack (runs);
    states[(size_t) k].store (packed, std::memory_order_release);

    if (packedOne)
        packedOne (k);
}

void FrameStore::run()
{
    Scratch scratch;

    while (! threadShouldExit())
    {
        const auto k = nextAsked();

        if (k < 0)
        {
            // Idle for a second: the scratch pictures (some 16 MB at 2x) go
            // back to the system until frames are asked for again.
            if (! wait (1000) && (scratch.picture.isValid() || scratch.source.isValid()))
            {
                scratch = {};
                giveFreedMemoryBack();
            }

            continue;
        }

        auto expected = (int) asked;

        if (! states[(size_t) k].compare_exchange_strong (expected, making))
            continue; // a paint made it meanwhile

        const auto decoded = decode (k, scratch);

        if (! decoded.isValid())
        {
            // What it comes from is not there yet: asked again, a little later.
            states[(size_t) k].store (unasked);
            wait (50);
            want (k);
            continue;
        }

        keep (k, runsOf (decoded));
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

    if (holds (k))
    {
        pending = area.isEmpty() ? nullptr : unpack (encoded[(size_t) k], area);
        pendingRow = area.getY() / rowsPerBand * rowsPerBand;
    }
    else
    {
        // Decoded for the paint; packed and kept too, unless the worker is
        // making it already.
        Scratch scratch;
        const auto decoded = decode (k, scratch);
        pendingRuns = runsOf (decoded);

        if (decoded.isValid() && claim (k))
            keep (k, pendingRuns);

        pending = pendingRuns.words.data();
        pendingRow = 0;
    }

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
            expandRow (pending, pendingRow >= shownArea.getY() ? reinterpret_cast<juce::uint32*> (pixels.getLinePointer (pendingRow)) : nullptr,
                       shownArea.getX(), shownArea.getRight());
    }

    if (pendingRow >= shownArea.getBottom())
    {
        pending = nullptr;
        pendingRuns = {};
    }
}

void FrameStore::letGoOfExpanded()
{
    if (image.isNull())
        return;

    expandTo (height);
    image = {};
    unpackedRuns = {};
    shown = -1;
    shownArea = {};
    giveFreedMemoryBack();
}

size_t FrameStore::packedBytes() const noexcept
{
    size_t bytes = 0;

    for (size_t k = 0; k < encoded.size(); ++k)
        if (holds ((int) k))
            bytes += encoded[k].bytes.size();

    return bytes;
}

juce::Image FrameStore::copyOfPacked (int k, juce::Image& into) const
{
    jassert (holds (k));
    const auto& frameRuns = encoded[(size_t) k];
    std::vector<juce::uint32> runs ((size_t) frameRuns.words);
    LZ4_decompress_safe (frameRuns.bytes.data(), reinterpret_cast<char*> (runs.data()), (int) frameRuns.bytes.size(),
                         (int) (runs.size() * sizeof (juce::uint32)));

    auto& copy = pagedImage (into, juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::writeOnly);
    const auto* in = runs.data();

    for (int y = 0; y < height; ++y)
        expandRow (in, reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)), 0, width);

    return copy;
}

FrameStore::Runs FrameStore::runsOf (const juce::Image& decoded) const
{
    // A frame that cannot be had yet is drawn clear.
    if (! decoded.isValid())
    {
        Runs clear;
        clear.bandStarts.resize ((size_t) bands + 1);

        for (int y = 0; y < height; ++y)
        {
            if (y % rowsPerBand == 0)
                clear.bandStarts[(size_t) (y / rowsPerBand)] = (int) clear.words.size();

            clear.words.insert (clear.words.end(), { runFlag | (juce::uint32) width, 0u });
        }

        clear.bandStarts[(size_t) bands] = (int) clear.words.size();
        return clear;
    }

    const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);
    jassert (decoded.getFormat() == juce::Image::ARGB && decoded.getBounds() == juce::Rectangle<int> (width, height));

    Runs result;
    result.bandStarts.resize ((size_t) bands + 1);
    auto& runs = result.words;

    for (int y = 0; y < height; ++y)
    {
        if (y % rowsPerBand == 0)
            result.bandStarts[(size_t) (y / rowsPerBand)] = (int) runs.size();

        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
        int x = 0;

        while (x < width)
        {
            auto n = 1;
            while (x + n < width && line[x + n] == line[x])
                ++n;

            if (n >= 3)
            {
                runs.push_back (runFlag | (juce::uint32) n);
                runs.push_back (line[x]);
                x += n;
                continue;
            }

            // A literal stretch up to the next run of three.
            auto end = x + 1;
            while (end < width && ! (end + 2 < width && line[end] == line[end + 1] && line[end] == line[end + 2]))
                ++end;

            runs.push_back ((juce::uint32) (end - x));
            runs.insert (runs.end(), line + x, line + end);
            x = end;
        }
    }

    result.bandStarts[(size_t) bands] = (int) runs.size();
    return result;
}

// LZ4's fast packer: its high-compression one packs a few per cent smaller,
// unpacks no faster, and took a third of an opening's CPU.
FrameStore::Packed FrameStore::pack (const Runs& runs)
{
    const auto bytes = (int) (runs.words.size() * sizeof (juce::uint32));
    Packed result;
    result.words = (int) runs.words.size();
    result.bandStarts = runs.bandStarts;
    result.bytes.resize ((size_t) LZ4_compressBound (bytes));
    result.bytes.resize ((size_t) LZ4_compress_default (reinterpret_cast<const char*> (runs.words.data()), result.bytes.data(),
                                                        bytes, (int) result.bytes.size()));
    result.bytes.shrink_to_fit();
    return result;
}

// Unpacks the runs of the bands that hold the area's rows; returns where the
// first of them starts.
const juce::uint32* FrameStore::unpack (const Packed& frameRuns, juce::Rectangle<int> area)
{
    // LZ4 unpacks from the start, and stops once the last band of rows
    // asked for is out.
    const auto firstBand = area.getY() / rowsPerBand;
    const auto endBand = (area.getBottom() + rowsPerBand - 1) / rowsPerBand;
    const auto wanted = frameRuns.bandStarts[(size_t) endBand] * (int) sizeof (juce::uint32);

    // The one buffer the runs are unpacked into grows to the largest frame's.
    unpackedRuns.resize (juce::jmax (unpackedRuns.size(), (size_t) frameRuns.words));
    const auto unpacked = LZ4_decompress_safe_partial (frameRuns.bytes.data(), reinterpret_cast<char*> (unpackedRuns.data()),
                                                       (int) frameRuns.bytes.size(), wanted,
                                                       (int) (unpackedRuns.size() * sizeof (juce::uint32)));
    jassertquiet (unpacked >= wanted);
    return unpackedRuns.data() + frameRuns.bandStarts[(size_t) firstBand];
}

// Writes a row's pixels in columns [left, right) from its runs, if `line` is
// given, and moves `in` on to the next row's.
void FrameStore::expandRow (const juce::uint32*& in, juce::uint32* line, int left, int right) const
{
    for (int x = 0; x < width;)
    {
        const auto header = *in++;
        const auto n = (int) (header & ~runFlag);
        const auto isRun = (header & runFlag) != 0;

        if (const auto from = juce::jmax (x, left), to = juce::jmin (x + n, right); line != nullptr && from < to)
        {
            if (isRun)
                std::fill (line + from, line + to, *in);
            else
                std::copy (in + (from - x), in + (to - x), line + from);
        }

        in += isRun ? 1 : n;
        x += n;
    }
}

//==============================================================================
namespace
{
// A packed frame's PNG is read again only if the store is made afresh: the
// pages of the binary that hold it (some 40 MB for the 2x set) are let go
// from the process. They stay in the system's file cache, and reading them
// again brings them back.
void letGoOfPng (StillImage png) noexcept
{
   #if JUCE_LINUX
    const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    const auto start = ((std::uintptr_t) png.data + page - 1) & ~(page - 1);
    const auto end = ((std::uintptr_t) png.data + (std::uintptr_t) png.size) & ~(page - 1);

    if (end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_DONTNEED);
   #else
    juce::ignoreUnused (png);
   #endif
}
} // namespace

SetFrames::SetFrames (const ImageSet& setToShow)
    : FrameStore (
          setToShow.width(), setToShow.height(),
          [&setToShow] (int k, Scratch& scratch)
          {
              const auto png = setToShow.frame (k);
              return readPng (png.data, (size_t) png.size, scratch.picture).convertedToFormat (juce::Image::ARGB);
          },
          [&setToShow] (int k) { letGoOfPng (setToShow.frame (k)); })
{
}

SetFrames::~SetFrames()
{
    stopWorker();
}
