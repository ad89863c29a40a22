// An output file written through libsndfile into a temporary file beside
// it, which becomes the file only once the render is finished.
#pragma once

#include "OutputFormat.h"

#include <memory>

// Samples that did not fit into an integer output.
struct Clipping
{
    juce::int64 samples = 0;
    double peak = 0.0; // the largest magnitude asked for, 1 being full scale
};

// Writes into a temporary file beside the target and moves it into place
// only on commit(), so a failed or interrupted render leaves nothing behind.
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

    juce::File target;
    OutputFormat format;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;
    std::unique_ptr<File> sound;
    Clipping clipped;
    std::vector<int> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};
