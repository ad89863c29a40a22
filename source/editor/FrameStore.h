// The animation's frames, decoded by a worker thread as the editor asks for
// them and kept compactly; and the store of one picture set's frames, shared
// by every editor in the process that shows that set.
#pragma once

#include "resources/MVImages.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

// Hands the heap's free pages back to the system. The C library keeps freed
// blocks the size of a decoded picture in its heaps (it raises its threshold
// for mapping such blocks separately after the first is freed), and each
// thread that decodes has a heap of its own.
void giveFreedMemoryBack() noexcept;

// Decoded animation frames kept compactly: each frame as runs of equal
// pixels and stretches of literal ones, squeezed with LZ4 (about 70 kB a
// frame against 1.9 MB decoded at 1x, and about half of what the runs alone
// take). The rows and columns a paint reads are expanded into one reusable
// image; LZ4 unpacks a frame in a few hundredths of a millisecond.
//
// Only the frames the animation is about to show are decoded: the editor's
// timer asks for them (`want`) a few ticks ahead of the phase, and a
// low-priority worker decodes and packs them in the order asked. A frame
// that is asked for before the worker has it is decoded by the paint, and
// kept. With full-scale music the phase visits about a hundred of the 360
// frames in its first cycles, so an opening decodes those, not all 360. The
// image cache would instead hold up to all 360 decoded frames, some 700 MB,
// or decode each again after its timeout. Where the frames come from is
// given to the store as a function.
class FrameStore : private juce::Thread
{
public:
    // Pictures a caller of the decoder keeps from one frame to the next, for
    // the decoder to make the next frame in: the worker keeps them while it
    // has frames to make.
    struct Scratch
    {
        juce::Image picture, source;
    };

    // Where the frames come from: `decoder` gives frame k's pixels, ARGB at
    // the store's size, to the worker or to a paint that asks for a frame the
    // worker has not packed yet; an invalid image tells the worker to try
    // again a little later. `afterPacking` is told once frame k is packed.
    // Functions rather than virtual ones, since the worker calls them until
    // the subclass's destructor has stopped it.
    FrameStore (int frameWidth, int frameHeight, std::function<juce::Image (int, Scratch&)> decoder, std::function<void (int)> afterPacking = {});

    // A subclass stops the worker in its destructor, before its own members
    // go: `stopWorker`.
    ~FrameStore() override;

    // Lets the worker make the frames asked for, once; until then each frame
    // is decoded as a paint asks for it, so the first picture does not share
    // the machine with the worker.
    void startWorker();

    // Asks for frame k to be packed ahead of its paint. Frames are made in
    // the order asked; one asked for again, or held already, is ignored.
    virtual void want (int k);

    const int width, height;

    // Frame k, of which at least `area` holds its pixels: a paint expands
    // only the rows and columns it reads.
    const juce::Image& frame (int k) { return frame (k, { width, height }); }
    const juce::Image& frame (int k, juce::Rectangle<int> area);

    // The same, but the area's rows are expanded only as `expandTo` asks,
    // so that a paint reads each band of rows while it is still in the
    // processor's cache. Until then the image holds other rows.
    const juce::Image& begin (int k, juce::Rectangle<int> area);

    // Expands the begun area's rows above `row`.
    void expandTo (int row);

    // Lets go of the image the frames are expanded into and of the unpacked
    // runs (some 10 MB at 2x) while another store serves the paints; the
    // next frame asked for makes them again.
    void letGoOfExpanded();

    // Whether frame k is packed yet.
    bool holds (int k) const noexcept { return states[(size_t) k].load (std::memory_order_acquire) == packed; }

    // What the packed frames take, in bytes.
    size_t packedBytes() const noexcept;

    // A packed frame's whole picture, made in `into` (see pagedImage)
    // without touching what a paint uses, so any thread may ask once
    // `holds (k)`.
    juce::Image copyOfPacked (int k, juce::Image& into) const;

protected:
    void stopWorker() { stopThread (5000); }

private:
    static constexpr juce::uint32 runFlag = 0x80000000u;
    static constexpr int rowsPerBand = 8;

    // A frame is made once, by whoever claims it first: the worker, or a
    // paint that cannot wait.
    enum State : int { unasked, asked, making, packed };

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

    void run() override;
    int nextAsked();
    bool claim (int k) noexcept;
    void keep (int k, const Runs&);

    Runs runsOf (const juce::Image& decoded) const;
    static Packed pack (const Runs&);
    const juce::uint32* unpack (const Packed&, juce::Rectangle<int> area);
    void expandRow (const juce::uint32*& in, juce::uint32* line, int left, int right) const;

    const std::function<juce::Image (int, Scratch&)> decode;
    const std::function<void (int)> packedOne;
    const int bands;

    std::array<Packed, ImageSet::numFrames> encoded;
    std::array<std::atomic<int>, ImageSet::numFrames> states {};
    juce::CriticalSection queueLock;
    std::deque<int> queue;
    bool started = false;

    std::vector<juce::uint32> unpackedRuns;
    juce::Image image;
    int shown = -1;
    juce::Rectangle<int> shownArea;

    // Where the runs of the begun area's next row to expand start, and which row that is.
    const juce::uint32* pending = nullptr;
    int pendingRow = 0;
    Runs pendingRuns; // a frame's runs, when it was not packed yet
};

// The frames of a picture set, decoded from its PNGs: one store a set,
// shared by every editor in the process that shows that set.
class SetFrames : public FrameStore
{
public:
    explicit SetFrames (const ImageSet&);
    ~SetFrames() override;
};

// The store of one set, for sharing through a juce::SharedResourcePointer.
template <const ImageSet& pictures>
struct SharedFrameStore : SetFrames
{
    SharedFrameStore() : SetFrames (pictures) {}
};
