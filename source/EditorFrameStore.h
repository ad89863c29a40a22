// The animation's 360 frames, decoded once by a worker thread and kept
// compactly, shared by every editor in the process.
#pragma once

#include "MVImages.h"

#include <juce_graphics/juce_graphics.h>

#include <lz4.h>
#include <lz4hc.h>

#include <array>
#include <atomic>
#include <vector>

// Decoded animation frames kept compactly, shared by every editor in the
// process: each frame as runs of equal pixels and stretches of literal ones,
// squeezed with LZ4's high-compression packer (about 62 kB a frame against
// 1.9 MB decoded, and half of what the runs alone take), and expanded into
// one reusable image whenever it is drawn; LZ4 unpacks a frame in a few
// hundredths of a millisecond. After
// the first picture a low-priority thread decodes all frames once, from frame
// 0 on, so painting never waits for a PNG; a frame it has not reached yet is
// decoded for the paint and not kept. The image cache would instead hold up
// to all 360 decoded frames, some 700 MB, or decode each again after its
// timeout.
class FrameStore : private juce::Thread
{
public:
    FrameStore() : juce::Thread ("Morvent frames") {}

    ~FrameStore() override
    {
        stopThread (5000);
    }

    // Starts decoding every frame in the background, once; until then each
    // frame is decoded as it is asked for, so the first picture does not
    // share the machine with the worker.
    void decodeAll()
    {
        if (! started)
            started = startThread (juce::Thread::Priority::low);
    }

    const juce::Image& frame (int k)
    {
        if (k != shown)
        {
            if (ready[(size_t) k].load (std::memory_order_acquire))
                expand (encoded[(size_t) k]);
            else
                expand (runsOf (k));

            shown = k;
        }

        return image;
    }

private:
    static constexpr juce::uint32 runFlag = 0x80000000u;

    // A frame's runs, squeezed, and how many words they take unpacked.
    struct Packed
    {
        std::vector<char> bytes;
        int words = 0;
    };

    void run() override
    {
        for (int k = 0; k < MorventAnimation::namedResourceListSize && ! threadShouldExit(); ++k)
        {
            encoded[(size_t) k] = pack (runsOf (k));
            ready[(size_t) k].store (true, std::memory_order_release);
        }
    }

    // A frame decoded into runs of equal pixels and stretches of literal ones.
    static std::vector<juce::uint32> runsOf (int k)
    {
        int size = 0;
        const auto* data = MorventAnimation::getNamedResource (MorventAnimation::namedResourceList[k], size);
        const auto decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData pixels (decoded, juce::Image::BitmapData::readOnly);

        std::vector<juce::uint32> runs;

        for (int y = 0; y < decoded.getHeight(); ++y)
        {
            const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));
            int x = 0;

            while (x < decoded.getWidth())
            {
                auto n = 1;
                while (x + n < decoded.getWidth() && line[x + n] == line[x])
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
                while (end < decoded.getWidth() && ! (end + 2 < decoded.getWidth() && line[end] == line[end + 1] && line[end] == line[end + 2]))
                    ++end;

                runs.push_back ((juce::uint32) (end - x));
                runs.insert (runs.end(), line + x, line + end);
                x = end;
            }
        }

        return runs;
    }

    // The high-compression packer: slower to pack, on the worker, a few per
    // cent smaller than the fast one, and as fast to unpack.
    static Packed pack (const std::vector<juce::uint32>& runs)
    {
        const auto bytes = (int) (runs.size() * sizeof (juce::uint32));
        Packed packed;
        packed.words = (int) runs.size();
        packed.bytes.resize ((size_t) LZ4_compressBound (bytes));
        packed.bytes.resize ((size_t) LZ4_compress_HC (reinterpret_cast<const char*> (runs.data()), packed.bytes.data(),
                                                       bytes, (int) packed.bytes.size(), LZ4HC_CLEVEL_DEFAULT));
        packed.bytes.shrink_to_fit();
        return packed;
    }

    void expand (const Packed& packed)
    {
        // The one buffer the runs are unpacked into grows to the largest frame's.
        unpackedRuns.resize (juce::jmax (unpackedRuns.size(), (size_t) packed.words));
        const auto unpacked = LZ4_decompress_safe (packed.bytes.data(), reinterpret_cast<char*> (unpackedRuns.data()),
                                                   (int) packed.bytes.size(), (int) (unpackedRuns.size() * sizeof (juce::uint32)));
        jassertquiet (unpacked == packed.words * (int) sizeof (juce::uint32));
        expand (unpackedRuns.data(), packed.words);
    }

    void expand (const std::vector<juce::uint32>& runs)
    {
        expand (runs.data(), (int) runs.size());
    }

    void expand (const juce::uint32* in, int words)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        auto* out = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (0));
        const auto* end = in + words;

        // Lines follow each other without padding in a software image.
        jassert (pixels.lineStride == pixels.width * pixels.pixelStride);

        while (in < end)
        {
            const auto header = *in++;
            const auto n = header & ~runFlag;

            if ((header & runFlag) != 0)
                out = std::fill_n (out, n, *in++);
            else
                out = std::copy_n (in, n, out), in += n;
        }
    }

    std::array<Packed, 360> encoded;
    std::vector<juce::uint32> unpackedRuns;
    std::array<std::atomic<bool>, 360> ready {};
    juce::Image image { juce::Image::ARGB, 960, 510, true, juce::SoftwareImageType() };
    int shown = -1;
    bool started = false;
};
