// What morvent-render's audio files share: the error a user can act on, the
// sample formats, and the blocks of frames that pass from file to file.
#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <vector>

// A failure the user can act on: printed as one line, exit status 1.
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

juce::String describe (const juce::File& file);

// The most frames read or written at a time.
constexpr int fileBlockFrames = 16384;

// The sample rates the engine is tested at, and so the ones morvent-render
// renders; and their range as the messages name it.
constexpr double lowestRate = 8000.0, highestRate = 768000.0;
const char* const renderableRates = "8,000 to 768,000 Hz";

// How a file holds its samples: integers or floating point of so many bits,
// or a lossy coding, which has no depth.
struct SampleFormat
{
    enum class Kind { integer, floating, lossy };

    Kind kind = Kind::lossy;
    int bits = 0;

    bool operator== (const SampleFormat& other) const { return kind == other.kind && bits == other.bits; }
    juce::String text() const;
};

// Stereo frames on their way through the render: the processor's samples,
// and the values they were read as. A sample the processor leaves unchanged
// is written as read, so a 32-bit integer or a 64-bit float file passes
// through the processor's single precision intact.
struct AudioBlock
{
    explicit AudioBlock (int capacity);

    std::vector<float> samples[2];
    std::vector<double> read[2];
    int numFrames = 0;
};
