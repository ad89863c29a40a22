// A plain IEEE float WAV written without libsndfile: its header as sox
// writes it, with the format chunk's extension size that readers expect.
#pragma once

#include <juce_core/juce_core.h>

// libsndfile's float WAVs leave that field out (plain or extensible alike),
// and sox warns of every one it reads. Stereo, 32 or 64-bit, below 4 GB.
class FloatWavWriter
{
public:
    FloatWavWriter (int fd, double sampleRate, int bits);

    // Interleaved stereo frames; false where the file cannot take them.
    bool write (const float* interleaved, int frames);
    bool write (const double* interleaved, int frames);

    // Writes the header with the sizes; false where it cannot.
    bool finish();

private:
    template <typename Sample>
    bool writeSamples (const Sample* interleaved, int frames);
    bool writeAll (const void* data, size_t bytes);

    int fd;
    double rate;
    int bits;
    juce::int64 frames = 0;
};
