// An input file read as the processor's stereo blocks: through libsndfile,
// MP3 through libmpg123.
#pragma once

#include "AudioFiles.h"

#include <memory>

class AudioInput
{
public:
    // Throws RenderError for a missing, unreadable, empty or non-audio file,
    // one of more than two channels, or one at a rate the engine does not
    // take (renderableRates).
    explicit AudioInput (const juce::File& file);
    ~AudioInput();

    double sampleRate() const noexcept;
    int numChannels() const noexcept;

    // The file's length in frames, or an estimate where its header gives
    // none (an MP3 without one); 0 where it says nothing at all (a FLAC
    // written to a pipe). Such files are read to their end.
    juce::int64 length() const noexcept;
    SampleFormat format() const noexcept { return sampleFormat; }

    // Reads the next frames into the block, a mono file into both channels;
    // false at the end. Throws RenderError where the file ends before its
    // header says it does, its data is damaged, or a sample is not finite.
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
    std::vector<float> floats;
};
