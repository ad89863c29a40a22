// An input file read through libsndfile as the processor's stereo blocks.
#pragma once

#include "AudioFiles.h"

#include <memory>

class AudioInput
{
public:
    // Throws RenderError for a missing, unreadable, empty or non-audio file,
    // or one of more than two channels.
    explicit AudioInput (const juce::File& file);
    ~AudioInput();

    double sampleRate() const noexcept;
    juce::int64 length() const noexcept;
    int numChannels() const noexcept;
    SampleFormat format() const noexcept { return sampleFormat; }

    // Reads the next frames into the block, a mono file into both channels;
    // false at the end. Throws RenderError where the file ends before its
    // header says it does, or its data is damaged.
    bool read (AudioBlock&);

    // Starts again from the first frame.
    void rewind();

private:
    struct File;

    juce::File file;
    std::unique_ptr<File> sound;
    SampleFormat sampleFormat;
    juce::int64 framesRead = 0;
    std::vector<int> integers;
    std::vector<double> doubles;
};
