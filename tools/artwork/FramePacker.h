// The build's side of the animation frames' runs: made from a decoded frame
// and packed with LZ4 for the editor to read in place (see FrameRuns.h).
#pragma once

#include "editor/picture/FrameRuns.h"

#include <vector>

namespace framepacker
{
// A frame's runs, unpacked, with where each band of rows starts among the
// words; the last band start is the end.
struct Runs
{
    int width = 0, height = 0;
    std::vector<juce::uint32> words;
    std::vector<int> bandStarts;
};

// The runs of an ARGB image; none for an invalid one.
Runs runsOf (const juce::Image&);

// The runs packed with LZ4's high-compression packer at its highest level,
// behind the header PackedRuns::inStore reads; empty where they cannot be.
std::vector<char> pack (const Runs&);
} // namespace framepacker
