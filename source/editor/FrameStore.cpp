// The animation's frames, kept packed: read in place, or made as they are asked for.
#include "editor/FrameStore.h"

#include "editor/picture/PagedImage.h"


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

FrameStore::FrameStore (int frameWidth, int frameHeight, std::function<FrameRuns (int, Scratch&)> maker, std::function<void (int)> afterPacking)
    : juce::Thread ("Morvent frames"),
      width (frameWidth),
      height (frameHeight),
      make (std::move (maker)),
      packedOne (std::move (afterPacking)),
      image (juce::Image::ARGB, frameWidth, frameHeight, true, PagedImageType())
{
}

FrameStore::~FrameStore() = default;

void FrameStore::startWorker()
{
    if (! started && make)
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

void FrameStore::keep (int k, const FrameRuns& runs)
{
    encoded[(size_t) k] = PackedRuns::of (runs, 0);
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
            const auto holdsScratch = scratch.picture.isValid() || scratch.source.isValid();

            if (! wait (holdsScratch ? 1000 : -1) && holdsScratch)
            {
                scratch = {};
                giveFreedMemoryBack();
            }

            continue;
        }

        auto expected = (int) asked;

        if (! states[(size_t) k].compare_exchange_strong (expected, making))
            continue; // a paint made it meanwhile

        const auto runs = make (k, scratch);

        if (! runs.isValid())
        {
            // What it comes from is not there yet: asked again, a little later.
            states[(size_t) k].store (unasked);
            wait (50);
            want (k);
            continue;
        }

        keep (k, runs);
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
        pending = area.isEmpty() ? nullptr : encoded[(size_t) k].unpack (area.getY(), area.getBottom(), unpackedRuns);
        pendingRow = area.getY() / rowsPerBand * rowsPerBand;
    }
    else
    {
        // Made for the paint; packed and kept too, unless the worker is
        // making it already. A frame that cannot be had yet is drawn clear.
        Scratch scratch;
        pendingRuns = make ? make (k, scratch) : FrameRuns();

        if (! pendingRuns.isValid())
            pendingRuns = FrameRuns::clear (width, height);
        else if (claim (k))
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
            FrameRuns::expandRow (pending, pendingRow >= shownArea.getY() ? reinterpret_cast<juce::uint32*> (pixels.getLinePointer (pendingRow)) : nullptr,
                                  width, shownArea.getX(), shownArea.getRight());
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
            bytes += encoded[k].owned.size();

    return bytes;
}

void FrameStore::letGoOfPackedBeyond (size_t bytes)
{
    {
        const juce::ScopedLock lock (queueLock);

        for (const auto k : queue)
        {
            auto expected = (int) asked;
            states[(size_t) k].compare_exchange_strong (expected, unasked);
        }

        queue.clear();
    }

    // Only packed frames are let go: the worker writes none of those.
    auto total = packedBytes();

    for (int k = ImageSet::numFrames; --k >= 0 && total > bytes;)
    {
        if (auto& frame = encoded[(size_t) k]; holds (k) && ! frame.owned.empty())
        {
            total -= frame.owned.size();
            states[(size_t) k].store (unasked);
            frame = {};
        }
    }
}

juce::Image FrameStore::copyOfPacked (int k, juce::Image& into, juce::Range<int> rows) const
{
    jassert (holds (k));
    rows = rows.getIntersectionWith ({ 0, height });
    std::vector<juce::uint32> runs;
    const auto& frame = encoded[(size_t) k];
    const auto* in = frame.unpack (rows.getStart(), rows.getEnd(), runs);

    auto& copy = pagedImage (into, juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::writeOnly);

    // The runs start at the band that holds the first row.
    for (int y = rows.getStart() / rowsPerBand * rowsPerBand; in != nullptr && y < rows.getEnd(); ++y)
        FrameRuns::expandRow (in, y >= rows.getStart() ? reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y)) : nullptr, width, 0, width);

    return copy;
}

void FrameStore::holdStored (int k, PackedRuns frame)
{
    if (! frame.isValid() || frame.width != width || frame.height != height)
        return;

    encoded[(size_t) k] = std::move (frame);
    states[(size_t) k].store (packed, std::memory_order_release);
}

void FrameStore::letGoOfStored (int k) const noexcept
{
    const auto& frame = encoded[(size_t) k];

    if (! holds (k) || ! frame.owned.empty())
        return;

   #if JUCE_LINUX
    const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    const auto start = ((std::uintptr_t) frame.bytes + page - 1) & ~(page - 1);
    const auto end = ((std::uintptr_t) frame.bytes + (std::uintptr_t) frame.size) & ~(page - 1);

    if (end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_DONTNEED);
   #endif
}

//==============================================================================
SetFrames::SetFrames (const ImageSet& set)
    : FrameStore (set.width(), set.height())
{
    for (int k = 0; k < ImageSet::numFrames; ++k)
    {
        const auto stored = set.frame (k);
        holdStored (k, PackedRuns::inStore (stored.data, (size_t) stored.size));
    }
}
