// The animation's frames kept compactly, read in place or made by a worker
// as the editor asks for them; and the store of one picture set's frames,
// shared by every editor in the process that shows that set.
#pragma once

#include "editor/picture/FrameRuns.h"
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

// Animation frames kept compactly: each frame's runs packed with LZ4
// (PackedRuns, about 60 kB a frame against 1.9 MB decoded at 1x). The rows
// and columns a paint reads are expanded into one reusable image; LZ4
// unpacks a frame in a few hundredths of a millisecond. The image cache
// would instead hold up to all 360 decoded frames, some 700 MB, or decode
// each again after its timeout.
//
// A picture set's frames come packed from the build and are read in place
// (SetFrames). Frames made at run time (StretchedFrames) are made as the
// animation comes to them: the editor's timer asks for them (`want`) a few
// ticks ahead of the phase, and a low-priority worker makes and packs them
// in the order asked. A frame a paint needs before the worker has it is
// made by the paint, and kept. Where those frames come from is given to the
// store as a function.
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

    // Where the frames come from: `maker` gives frame k's runs, at the
    // store's size, to the worker or to a paint that asks for a frame the
    // worker has not packed yet; no runs tell the worker to try again a
    // little later. `afterPacking` is told once frame k is packed. Functions
    // rather than virtual ones, since the worker calls them until the
    // subclass's destructor has stopped it. Without a maker the store holds
    // only the frames a subclass gives it (`holdStored`).
    FrameStore (int frameWidth, int frameHeight, std::function<FrameRuns (int, Scratch&)> maker = {}, std::function<void (int)> afterPacking = {});

    // A subclass stops the worker in its destructor, before its own members
    // go: `stopWorker`.
    ~FrameStore() override;

    // Lets the worker make the frames asked for, once; until then each frame
    // is decoded as a paint asks for it, so the first picture does not share
    // the machine with the worker.
    void startWorker();

    // Asks for frame k to be packed ahead of its paint. Frames are made in
    // the order asked; one asked for again, or held already, is ignored.
    void want (int k);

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

    // What the frames packed at run time take, in bytes; those read in place
    // from the binary take none.
    size_t packedBytes() const noexcept;

    // Lets go of frames packed at run time, the last first, until they take
    // at most `bytes`, and of the frames asked for and not begun yet.
    void letGoOfPackedBeyond (size_t bytes);

    // Lets the process's pages of a frame read in place from the binary go:
    // for a frame that only a worker reads once. They stay in the system's
    // file cache, and reading them again brings them back.
    void letGoOfStored (int k) const noexcept;

    // A packed frame's picture in these rows, made in `into` (see
    // pagedImage; its other rows are left as they were) without touching
    // what a paint uses, so any thread may ask once `holds (k)`.
    juce::Image copyOfPacked (int k, juce::Image& into, juce::Range<int> rows) const;

protected:
    void stopWorker() { stopThread (5000); }

    // Holds frame k as packed by the build, read in place.
    void holdStored (int k, PackedRuns);

private:
    static constexpr int rowsPerBand = FrameRuns::rowsPerBand;

    // A frame is made once, by whoever claims it first: the worker, or a
    // paint that cannot wait.
    enum State : int { unasked, asked, making, packed };

    void run() override;
    int nextAsked();
    bool claim (int k) noexcept;
    void keep (int k, const FrameRuns&);

    const std::function<FrameRuns (int, Scratch&)> make;
    const std::function<void (int)> packedOne;

    std::array<PackedRuns, ImageSet::numFrames> encoded;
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
    FrameRuns pendingRuns; // a frame's runs, when it was not packed yet
};

// The frames of a picture set, as the build packed them, read in place from
// the binary: one store a set, shared by every editor in the process that
// shows that set. Making it costs next to nothing.
class SetFrames : public FrameStore
{
public:
    explicit SetFrames (const ImageSet&);
};

// The store of one set, for sharing through a juce::SharedResourcePointer.
template <const ImageSet& pictures>
struct SharedFrameStore : SetFrames
{
    SharedFrameStore() : SetFrames (pictures) {}
};
