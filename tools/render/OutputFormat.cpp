// Choosing an output file's format from its name, the input and the options.
#include "OutputFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace
{
using Kind = SampleFormat::Kind;

struct Container
{
    const char* extensions;
    int format;
    const char* name;
    bool lossless;
};

const Container containers[] = {
    { ".wav",        SF_FORMAT_WAV,  "WAV", true }, // RF64 past 4 GB
    { ".w64",        SF_FORMAT_W64,  "Wave64", true },
    { ".rf64",       SF_FORMAT_RF64, "RF64", true },
    { ".aif .aiff .aifc", SF_FORMAT_AIFF, "AIFF", true },
    { ".caf",        SF_FORMAT_CAF,  "CAF", true },
    { ".flac",       SF_FORMAT_FLAC, "FLAC", true },
    { ".ogg .oga",   SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis", false },
    { ".opus",       SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus", false },
    { ".mp3",        SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3", false },
};

const char* const knownExtensions = ".wav, .aiff, .flac, .caf, .w64, .rf64, .ogg, .opus or .mp3";

int subtypeFor (int container, SampleFormat samples)
{
    if (samples.kind == Kind::floating)
        return samples.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;

    switch (samples.bits)
    {
        case 8:
        {
            // The RIFF family keeps 8-bit samples unsigned.
            const auto type = container & SF_FORMAT_TYPEMASK;
            return type == SF_FORMAT_WAV || type == SF_FORMAT_RF64 || type == SF_FORMAT_W64 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        }
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        default: return SF_FORMAT_PCM_32;
    }
}

bool holds (int container, SampleFormat samples, double sampleRate)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = 2;
    info.format = container | subtypeFor (container, samples);
    return sf_format_check (&info) != 0;
}

// The rates the lossy encoders take, which libsndfile's format check passes
// whatever they are: Opus and MP3 refuse others when the file is opened,
// Vorbis fails on the first samples above 200 kHz.
struct LossyRates
{
    int format;
    std::vector<int> rates;   // the only ones, or
    int highest;              // all up to this
    const char* named;
};

const LossyRates lossyRates[] = {
    { SF_FORMAT_OGG | SF_FORMAT_OPUS, { 8000, 12000, 16000, 24000, 48000 }, 0, "8, 12, 16, 24 and 48 kHz" },
    { SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }, 0,
      "8, 11.025, 12, 16, 22.05, 24, 32, 44.1 and 48 kHz" },
    { SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, 200000, "rates up to 200 kHz" },
};

// A WAV's sizes are 32 bits; past them it becomes RF64.
bool fitsAWav (juce::int64 frames, SampleFormat samples)
{
    return frames > 0 && frames * 2 * (samples.bits / 8) < (juce::int64) 0xFFFFFFFF - 65536;
}
} // namespace

OutputFormat OutputFormat::forFile (const juce::File& output, SampleFormat input, const SampleRequest& request, double sampleRate,
                                    juce::int64 frames)
{
    if (output.isDirectory() || output.getFullPathName().endsWithChar ('/'))
        throw RenderError ("cannot write " + describe (output) + ": it is a folder; name a file in it");

    const auto extension = output.getFileExtension().toLowerCase();

    if (extension.isEmpty())
        throw RenderError ("cannot write " + describe (output) + ": its name has no extension to choose a format by (use "
                           + knownExtensions + ")");

    const Container* container = nullptr;

    for (const auto& each : containers)
        if (juce::StringArray::fromTokens (each.extensions, false).contains (extension))
            container = &each;

    if (container == nullptr)
        throw RenderError ("cannot write " + describe (output) + ": unknown output format '" + extension + "' (use "
                           + knownExtensions + ")");

    OutputFormat format;
    format.name = container->name;

    if (! container->lossless)
    {
        if (request.kind || request.bits)
            throw RenderError ("cannot write " + describe (output) + ": --format and --bits apply to lossless outputs, and "
                               + format.name + " is lossy");

        format.sndfileFormat = container->format;

        for (const auto& limits : lossyRates)
        {
            const auto rate = (int) sampleRate;
            const auto taken = limits.rates.empty() ? rate <= limits.highest
                                                    : std::find (limits.rates.begin(), limits.rates.end(), rate) != limits.rates.end();

            if (limits.format == container->format && ! taken)
                throw RenderError ("cannot write " + describe (output) + ": " + format.name + " takes " + limits.named
                                   + ", and the input is at " + juce::String (rate) + " Hz; write a lossless format instead");
        }

        return format;
    }

    // The input's samples where the format holds them, else 24-bit integers;
    // a request changes the kind, the depth or both.
    auto samples = input;

    if (samples.kind == Kind::lossy || ! holds (container->format, samples, sampleRate))
        samples = { Kind::integer, 24 };

    if (request.kind && *request.kind != samples.kind)
        samples = { *request.kind, *request.kind == Kind::floating ? 32 : 24 };

    if (request.bits)
    {
        samples.bits = *request.bits;

        if (! request.kind)
            samples.kind = samples.bits == 64 ? Kind::floating
                         : samples.bits < 32  ? Kind::integer
                                              : samples.kind;
    }

    const auto validBits = samples.kind == Kind::floating ? (samples.bits == 32 || samples.bits == 64)
                                                          : (samples.bits == 8 || samples.bits == 16 || samples.bits == 24 || samples.bits == 32);

    if (! validBits)
        throw RenderError ("cannot write " + describe (output) + ": there are no " + samples.text() + " samples (integers have 8, 16, 24 or 32 bits; floats 32 or 64)");

    if (! holds (container->format, samples, sampleRate))
        throw RenderError ("cannot write " + describe (output) + ": " + format.name + " cannot hold " + samples.text()
                           + " samples at " + juce::String (sampleRate) + " Hz");

    format.samples = samples;
    format.sndfileFormat = container->format | subtypeFor (container->format, samples);

    // A WAV that fits is written plain, as every reader takes it without a
    // word: 32-bit integers in the extensible format, which is theirs, and
    // floats in the plain IEEE float format, as FloatWavWriter writes it.
    // Past 4 GB, or at an unknown length, it is an RF64 that libsndfile turns
    // back into a WAV should it stay small.
    if (container->format == SF_FORMAT_WAV)
    {
        if (! fitsAWav (frames, samples))
            format.sndfileFormat = SF_FORMAT_RF64 | subtypeFor (SF_FORMAT_RF64, samples);
        else if (samples.kind == Kind::floating)
            format.plainFloatWav = true;
        else if (samples.bits == 32)
            format.sndfileFormat = SF_FORMAT_WAVEX | SF_FORMAT_PCM_32;
    }

    return format;
}
