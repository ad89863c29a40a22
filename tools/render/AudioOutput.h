// An output file written into a temporary file beside it, which becomes the
// file only once the render is finished.
#pragma once

#include "OutputFormat.h"

#include <memory>

// Samples that did not fit into the output: beyond an integer output's range,
// or beyond full scale in a lossy one, whose decoders clip there.
struct Clipping
{
    juce::int64 samples = 0;
    double peak = 0.0; // the largest magnitude asked for, 1 being full scale
};

// Writes into a temporary file beside the target and moves it into place
// only on commit(), so a failed or interrupted render leaves nothing behind.
// A target that is a symbolic link is followed, and the file it names is
// replaced; a file that replaces another keeps that one's permissions, and
// one with other hard links is written over in place, so the links stay.
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, double sampleRate, const OutputFormat&);
    ~AudioOutput();

    void write (const AudioBlock&);
    void commit();

    const Clipping& clipping() const noexcept { return clipped; }

private:
    struct File;

    juce::File target, replaced;
    OutputFormat format;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;
    std::unique_ptr<File> sound;
    Clipping clipped;
    std::vector<int> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};
