// The file headers that libsndfile misreads or refuses, read here instead, so
// that their samples can be read through libsndfile as raw data.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where a file's samples lie and how they are coded, in libsndfile's terms.
struct RawLayout
{
    int sndfileFormat = 0; // SF_FORMAT_RAW with the subtype and endianness
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 dataOffset = 0;
    juce::int64 frames = 0;
};

// The layout of a file that libsndfile would misread, or nothing:
// - a Wave64 file whose WAVE_FORMAT_EXTENSIBLE subformat is IEEE float, as
//   ffmpeg writes them: libsndfile's Wave64 reader takes every extensible
//   format for integers of its width, so 32-bit floats come out as noise and
//   64-bit ones are refused;
// - a CAF file whose data chunk has the size -1, which the format allows for
//   a last chunk of unknown size (written to a pipe, say): libsndfile
//   refuses the file as malformed.
std::optional<RawLayout> layoutLibsndfileMisreads (const juce::File&);
