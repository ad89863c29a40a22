// An MP3 file decoded with libmpg123, quietly, and refused where it is
// damaged or ends before its header says.
#pragma once

#include "AudioFiles.h"

#include <memory>

// libsndfile decodes MP3 with libmpg123 too, but leaves the decoder printing
// its own notes on stderr and takes a stream it had to resynchronise, or one
// cut short, for the whole file. Here the decoder is quiet, and such a file
// is a RenderError: the same samples as libsndfile's, or none.
class Mp3Decoder
{
public:
    // Throws RenderError where libmpg123 cannot open the file as MPEG audio.
    explicit Mp3Decoder (const juce::File&);
    ~Mp3Decoder();

    double sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }

    // The length in frames: exact where the file's header gives it, else an
    // estimate from its size.
    juce::int64 length() const noexcept { return frames; }

    // Up to `wanted` frames, interleaved; fewer only at the end. Throws
    // RenderError where the stream is damaged or ends short of its length.
    int read (float* interleaved, int wanted);

    void rewind();

private:
    struct Handle;

    juce::File file;
    std::unique_ptr<Handle> handle;
    double rate = 0.0;
    int channels = 0;
    juce::int64 frames = 0;
    bool exactLength = false;
};
