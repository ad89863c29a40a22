// The animation's 360 frames, decoded once by a worker thread and kept
// compactly; and the store of one picture set's frames, shared by every
// editor in the process that shows that set.
#pragma once

#include "editor/picture/PagedImage.h"
#include "editor/picture/PngReader.h"
#include "resources/MVImages.h"

#include <juce_graphics/juce_graphics.h>

#include <lz4.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

// Hands the heap's free pages back to the system. The C library keeps freed
// blocks the size of a decoded picture in its heaps (it raises its threshold
// for mapping such blocks separately after the first is freed), and each
// thread that decodes has a heap of its own.
inline void giveFreedMemoryBack() noexcept
{
   #if defined(__GLIBC__)
    malloc_trim (0);
   #endif
}

// Decoded animation frames kept compactly: each frame as runs of equal
// pixels and stretches of literal ones, squeezed with LZ4 (about 70 kB a
// frame against 1.9 MB decoded at 1x, and about half of what the runs alone
// take). The rows and columns a paint reads are expanded into
// one reusable image; LZ4 unpacks a frame in a few hundredths of a
// millisecond. After the first picture a low-priority thread decodes all
// frames once, from frame 0 on, so painting never waits for a PNG; a frame it
// has not reached yet is decoded for the paint and not kept. The image cache
// would instead hold up to all 360 decoded frames, some 700 MB, or decode
// each again after its timeout. Where the frames come from is given to the
// store as a function.
class FrameStore : private juce::Thread
{
public:
    // Pictures a caller of the decoder keeps from one frame to the next, for
    // the decoder to make the next frame in: the worker keeps them for all
    // the frames, and lets them go when it is done.
    struct Scratch
    {
        juce::Image picture, source;
    };

    // Where the frames come from: `decoder` gives frame k's pixels, ARGB at
    // the store's size, to the worker or to a paint that asks for a frame the
    // worker has not packed yet; an invalid image tells the worker to try
    // again a little later. `afterPacking` is told on the worker once frame
    // k is packed. Functions rather than virtual ones, since the worker calls
    // them until the subclass's destructor has stopped it.
    FrameStore (int frameWidth, int frameHeight, std::function<juce::Image (int, Scratch&)> decoder, std::function<void (int)> afterPacking = {})
        : juce::Thread ("Morvent frames"),
          width (frameWidth),
          height (frameHeight),
          decode (std::move (decoder)),
          packedOne (std::move (afterPacking)),
          bands ((height + rowsPerBand - 1) / rowsPerBand),
          image (juce::Image::ARGB, width, height, true, PagedImageType())
    {
    }

    // A subclass stops the worker in its destructor, before its own members
    // go: `stopWorker`.
    ~FrameStore() override = default;

    // Starts decoding every frame in the background, once; until then each
    // frame is decoded as it is asked for, so the first picture does not
    // share the machine with the worker.
    void decodeAll()
    {
        if (! started)
            started = startThread (juce::Thread::Priority::low);
    }

    const int width, height;

    // Frame k, of which at least `area` holds its pixels: a paint expands
    // only the rows and columns it reads.
    const juce::Image& frame (int k)
    {
        return frame (k, { width, height });
    }

    const juce::Image& frame (int k, juce::Rectangle<int> area)
    {
        begin (k, area);
        expandTo (height);
        return image;
    }

    // The same, but the area's rows are expanded only as `expandTo` asks,
    // so that a paint reads each band of rows while it is still in the
    // processor's cache. Until then the image holds other rows.
    const juce::Image& begin (int k, juce::Rectangle<int> area)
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

        if (ready[(size_t) k].load (std::memory_order_acquire))
        {
            const auto& packed = encoded[(size_t) k];
            pending = area.isEmpty() ? nullptr : unpack (packed, area);
            pendingRow = area.getY() / rowsPerBand * rowsPerBand;
        }
        else
        {
            Scratch scratch;
            pendingRuns = runsOf (decode (k, scratch));
            pending = pendingRuns.words.data();
            pendingRow = 0;
        }

        shown = k;
        shownArea = area;
        return image;
    }

    // Expands the begun area's rows above `row`.
    void expandTo (int row)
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

    // Lets go of the image the frames are expanded into and of the unpacked
    // runs (some 10 MB at 2x) while another store serves the paints; the
    // next frame asked for makes them again.
    void letGoOfExpanded()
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

    // Whether the worker has packed frame k yet.
    bool holds (int k) const noexcept { return ready[(size_t) k].load (std::memory_order_acquire); }

    // What the frames the worker has packed take, in bytes.
    size_t packedBytes() const noexcept
    {
        size_t bytes = 0;
        for (size_t k = 0; k < encoded.size(); ++k)
            if (ready[k].load (std::memory_order_acquire))
                bytes += encoded[k].bytes.size();
        return bytes;
    }

    // A packed frame's whole picture, made in `into` (see pagedImage)
    // without touching what a paint uses, so any thread may ask once
    // `holds (k)`.
    juce::Image copyOfPacked (int k, juce::Image& into) const
    {
        jassert (holds (k));
        const auto& packed = encoded[(size_t) k];
        std::vector<juce::uint32> runs ((size_t) packed.words);
        LZ4_decompress_safe (packed.bytes.data(), reinterpret_cast<char*> (runs.data()), (int) packed.bytes.size(),
                             (int) (runs.size() * sizeof (juce::uint32)));

        auto& copy = pagedImage (into, juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::writeOnly);
        const auto* in = runs.data();

        for (int y = 0; y < height; ++y)
            expandRow (in, reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)), 0, width);

        return copy;
    }

protected:
    void stopWorker() { stopThread (5000); }

private:
    const std::function<juce::Image (int, Scratch&)> decode;
    const std::function<void (int)> packedOne;
    static constexpr juce::uint32 runFlag = 0x80000000u;
    static constexpr int rowsPerBand = 8;
    const int bands;

    // Where each band of rows starts among a frame's words, and where they end.
    using BandStarts = std::vector<int>;

    struct Runs
    {
        std::vector<juce::uint32> words;
        BandStarts bandStarts {};
    };

    // A frame's runs, squeezed, and how many words they take unpacked.
    struct Packed
    {
        std::vector<char> bytes;
        int words = 0;
        BandStarts bandStarts {};
    };

    void run() override
    {
        Scratch scratch;

        for (int k = 0; k < ImageSet::numFrames && ! threadShouldExit();)
        {
            const auto decoded = decode (k, scratch);

            if (! decoded.isValid())
            {
                wait (50);
                continue;
            }

            encoded[(size_t) k] = pack (runsOf (decoded));
            ready[(size_t) k].store (true, std::memory_order_release);
            if (packedOne)
                packedOne (k);

            ++k;
        }

        // The decoding's scratch memory is not needed again.
        scratch = {};
        giveFreedMemoryBack();
    }

    // A frame as runs of equal pixels and stretches of literal ones, none of
    // which crosses the end of a row.
    Runs runsOf (const juce::Image& decoded) const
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

    // LZ4's fast packer: its high-compression one packs a few per cent
    // smaller, unpacks no faster, and took a third of an opening's CPU.
    static Packed pack (const Runs& runs)
    {
        const auto bytes = (int) (runs.words.size() * sizeof (juce::uint32));
        Packed packed;
        packed.words = (int) runs.words.size();
        packed.bandStarts = runs.bandStarts;
        packed.bytes.resize ((size_t) LZ4_compressBound (bytes));
        packed.bytes.resize ((size_t) LZ4_compress_default (reinterpret_cast<const char*> (runs.words.data()), packed.bytes.data(),
                                                            bytes, (int) packed.bytes.size()));
        packed.bytes.shrink_to_fit();
        return packed;
    }

    // Unpacks the runs of the bands that hold the area's rows; returns where
    // the first of them starts.
    const juce::uint32* unpack (const Packed& packed, juce::Rectangle<int> area)
    {
        // LZ4 unpacks from the start, and stops once the last band of rows
        // asked for is out.
        const auto firstBand = area.getY() / rowsPerBand;
        const auto endBand = (area.getBottom() + rowsPerBand - 1) / rowsPerBand;
        const auto wanted = packed.bandStarts[(size_t) endBand] * (int) sizeof (juce::uint32);

        // The one buffer the runs are unpacked into grows to the largest frame's.
        unpackedRuns.resize (juce::jmax (unpackedRuns.size(), (size_t) packed.words));
        const auto unpacked = LZ4_decompress_safe_partial (packed.bytes.data(), reinterpret_cast<char*> (unpackedRuns.data()),
                                                           (int) packed.bytes.size(), wanted,
                                                           (int) (unpackedRuns.size() * sizeof (juce::uint32)));
        jassertquiet (unpacked >= wanted);
        return unpackedRuns.data() + packed.bandStarts[(size_t) firstBand];
    }

    // Writes a row's pixels in columns [left, right) from its runs, if `line`
    // is given, and moves `in` on to the next row's.
    void expandRow (const juce::uint32*& in, juce::uint32* line, int left, int right) const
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

    std::array<Packed, ImageSet::numFrames> encoded;
    std::vector<juce::uint32> unpackedRuns;
    std::array<std::atomic<bool>, ImageSet::numFrames> ready {};
    juce::Image image;
    int shown = -1;
    juce::Rectangle<int> shownArea;

    // Where the runs of the begun area's next row to expand start, and which row that is.
    const juce::uint32* pending = nullptr;
    int pendingRow = 0;
    Runs pendingRuns; // a frame's runs, when the worker has not packed it yet
    bool started = false;
};

// The frames of a picture set, decoded from its PNGs: one store a set,
// shared by every editor in the process that shows that set.
class SetFrames : public FrameStore
{
public:
    explicit SetFrames (const ImageSet& setToShow)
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

    ~SetFrames() override { stopWorker(); }

private:
    // A packed frame's PNG is read again only if the store is made afresh:
    // the pages of the binary that hold it (some 40 MB for the 2x set) are
    // let go from the process. They stay in the system's file cache, and
    // reading them again brings them back.
    static void letGoOfPng (StillImage png) noexcept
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
};

// The store of one set, for sharing through a juce::SharedResourcePointer.
template <const ImageSet& pictures>
struct SharedFrameStore : SetFrames
{
    SharedFrameStore() : SetFrames (pictures) {}
};
