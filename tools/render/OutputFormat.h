// The format an output file is written in, from its name, the input's
// samples and what the user asked for.
#pragma once

#include "AudioFiles.h"

#include <optional>

// What the user asked of the output's samples, beyond its extension.
struct SampleRequest
{
    std::optional<SampleFormat::Kind> kind;
    std::optional<int> bits;
};

// The file format an output is written in: the container its extension
// names, and the sample format it holds.
struct OutputFormat
{
    int sndfileFormat = 0;
    SampleFormat samples;
    juce::String name;

    // A .wav of floating-point samples written as a plain IEEE float file,
    // by FloatWavWriter rather than libsndfile (sndfileFormat is unused).
    bool plainFloatWav = false;

    // The format for OUTPUT's extension: a lossless one keeps the input's
    // samples where it can hold them, else takes 24-bit integers, unless the
    // request says otherwise. A .wav that will hold at most 4 GB (`frames`
    // of stereo; 0 where nobody knows) is a plain WAV, and an RF64 past that.
    // Throws RenderError for an unknown extension, a request the format
    // cannot meet, or a rate it cannot take.
    static OutputFormat forFile (const juce::File& output, SampleFormat input, const SampleRequest&, double sampleRate,
                                 juce::int64 frames);

    bool isLossy() const noexcept { return samples.kind == SampleFormat::Kind::lossy; }
};
