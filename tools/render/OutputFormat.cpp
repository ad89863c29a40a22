// Choosing an output file's format from its name, the input and the options.
#include "OutputFormat.h"

#include <sndfile.h>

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
    { ".wav",        SF_FORMAT_RF64, "WAV", true }, // RF64 only past 4 GB, WAV below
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
    // The auto-downgrading RF64 is checked as the WAV it writes below 4 GB.
    const auto checked = (container & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ? SF_FORMAT_WAV : container;
    info.format = checked | subtypeFor (container, samples);
    return sf_format_check (&info) != 0;
}
} // namespace

OutputFormat OutputFormat::forFile (const juce::File& output, SampleFormat input, const SampleRequest& request, double sampleRate)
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

        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = 2;
        info.format = container->format;

        if (sf_format_check (&info) == 0)
            throw RenderError ("cannot write " + describe (output) + ": " + format.name + " does not support "
                               + juce::String (sampleRate) + " Hz");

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
    return format;
}
