#include "AudioFiles.h"

#include "Interruption.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using Kind = SampleFormat::Kind;

constexpr int blockFrames = 16384;

SampleFormat sampleFormatOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:  return { Kind::integer, 8 };
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ALAC_16: return { Kind::integer, 16 };
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_24: return { Kind::integer, 24 };
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32: return { Kind::integer, 32 };
        case SF_FORMAT_FLOAT:   return { Kind::floating, 32 };
        case SF_FORMAT_DOUBLE:  return { Kind::floating, 64 };
        default:                return {};
    }
}

// libsndfile reads a WAV or AIFF file whose audio data is cut short as far as
// it goes, and notes the header's larger size in its log.
bool headerPromisesMoreThanItHolds (SNDFILE* sound)
{
    std::vector<char> log (16384);
    sf_command (sound, SFC_GET_LOG_INFO, log.data(), (int) log.size());

    for (auto line : juce::StringArray::fromLines (log.data()))
    {
        line = line.trim();

        if ((line.startsWith ("data ") || line.startsWith ("SSND ")) && line.contains ("(should be"))
            return true;
    }

    return false;
}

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

juce::String describe (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String SampleFormat::text() const
{
    switch (kind)
    {
        case Kind::integer:  return juce::String (bits) + "-bit integer";
        case Kind::floating: return juce::String (bits) + "-bit float";
        case Kind::lossy:    break;
    }

    return "lossy";
}

AudioBlock::AudioBlock (int capacity)
{
    for (int c = 0; c < 2; ++c)
    {
        samples[c].resize ((size_t) capacity);
        read[c].resize ((size_t) capacity);
    }
}

//==============================================================================
struct AudioInput::File
{
    SF_INFO info {};
    SNDFILE* sound = nullptr;

    ~File()
    {
        if (sound != nullptr)
            sf_close (sound);
    }
};

AudioInput::AudioInput (const juce::File& f) : file (f), sound (std::make_unique<File>())
{
    if (! file.exists())
        throw RenderError ("input " + describe (file) + " does not exist");

    if (file.isDirectory())
        throw RenderError ("input " + describe (file) + " is a folder, not an audio file");

    if (file.getSize() == 0)
        throw RenderError ("input " + describe (file) + " is empty");

    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        throw RenderError ("cannot read input " + describe (file) + ": " + juce::String (std::strerror (errno)));

    sound->sound = sf_open_fd (fd, SFM_READ, &sound->info, SF_TRUE);

    if (sound->sound == nullptr)
        throw RenderError ("input " + describe (file) + " is not audio in a format morvent-render reads"
                           " (WAV, AIFF, FLAC, CAF, Ogg Vorbis, Opus or MP3)");

    const auto channels = sound->info.channels;

    if (channels > 2)
        throw RenderError ("input " + describe (file) + " has " + juce::String (channels)
                           + " channels; Morvent renders mono and stereo files only");

    if (sound->info.frames <= 0)
        throw RenderError ("input " + describe (file) + " holds no audio");

    if (headerPromisesMoreThanItHolds (sound->sound))
        throw RenderError ("input " + describe (file) + " is truncated: its audio data ends before its header says");

    sampleFormat = sampleFormatOf (sound->info.format);
    integers.resize ((size_t) (blockFrames * channels));
    doubles.resize ((size_t) (blockFrames * channels));
}

AudioInput::~AudioInput() = default;

double AudioInput::sampleRate() const noexcept { return sound->info.samplerate; }
juce::int64 AudioInput::length() const noexcept { return sound->info.frames; }
int AudioInput::numChannels() const noexcept { return sound->info.channels; }

bool AudioInput::read (AudioBlock& block)
{
    const auto channels = numChannels();
    const auto wanted = (int) juce::jmin ((juce::int64) juce::jmin (blockFrames, (int) block.samples[0].size()),
                                          length() - framesRead);
    sf_count_t got = 0;

    // Integers are read left-aligned in 32 bits, which every depth gives
    // exactly; 1 / 2^31 scales them to full scale without rounding.
    if (sampleFormat.kind == Kind::integer)
    {
        got = wanted > 0 ? sf_readf_int (sound->sound, integers.data(), wanted) : 0;

        for (int c = 0; c < 2; ++c)
        {
            const auto* in = integers.data() + (channels == 2 ? c : 0);
            auto* values = block.read[c].data();

            for (sf_count_t i = 0; i < got; ++i)
                values[i] = (double) in[i * channels] * (1.0 / 2147483648.0);
        }
    }
    else
    {
        got = wanted > 0 ? sf_readf_double (sound->sound, doubles.data(), wanted) : 0;

        for (int c = 0; c < 2; ++c)
        {
            const auto* in = doubles.data() + (channels == 2 ? c : 0);
            auto* values = block.read[c].data();

            for (sf_count_t i = 0; i < got; ++i)
                values[i] = in[i * channels];
        }
    }

    for (int c = 0; c < 2; ++c)
        for (sf_count_t i = 0; i < got; ++i)
            block.samples[c][(size_t) i] = (float) block.read[c][(size_t) i];

    if (sf_error (sound->sound) != SF_ERR_NO_ERROR)
    {
        // libsndfile's messages read "Error : what went wrong."
        const auto reason = juce::String (sf_strerror (sound->sound)).fromFirstOccurrenceOf ("Error : ", false, false).upToLastOccurrenceOf (".", false, false);
        throw RenderError ("input " + describe (file) + " is truncated or damaged: " + (reason.isEmpty() ? juce::String (sf_strerror (sound->sound)) : reason));
    }

    framesRead += got;
    block.numFrames = (int) got;

    // An MP3's length is an estimate where its header has none.
    const auto isMp3 = (sound->info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;

    if (got < wanted && ! isMp3)
        throw RenderError ("input " + describe (file) + " is truncated: its audio data ends before its header says");

    return got > 0;
}

void AudioInput::rewind()
{
    if (sf_seek (sound->sound, 0, SEEK_SET) != 0)
        throw RenderError ("cannot read input " + describe (file) + " a second time: " + sf_strerror (sound->sound));

    framesRead = 0;
}

//==============================================================================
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

//==============================================================================
struct AudioOutput::File
{
    SNDFILE* sound = nullptr;

    ~File()
    {
        if (sound != nullptr)
            sf_close (sound);
    }
};

AudioOutput::AudioOutput (const juce::File& t, double sampleRate, const OutputFormat& f)
    : target (t), format (f), temporary (t), sound (std::make_unique<File>())
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        throw RenderError ("cannot write " + describe (target) + ": the folder " + describe (folder) + " does not exist");

    cleanupSlot = interruption::remember (temporary.getFile());

    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
    {
        // Such folders as /proc exist but take no new files, and say so as
        // if the folder were missing.
        const auto reason = errno == ENOENT ? juce::String ("the folder " + describe (folder) + " does not take new files")
                                            : juce::String (std::strerror (errno));
        throw RenderError ("cannot write " + describe (target) + ": " + reason);
    }

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = 2;
    info.format = format.sndfileFormat;
    sound->sound = sf_open_fd (fd, SFM_WRITE, &info, SF_TRUE);

    if (sound->sound == nullptr)
    {
        ::close (fd);
        throw RenderError ("cannot write " + describe (target) + ": " + sf_strerror (nullptr));
    }

    if ((format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && target.getFileExtension().toLowerCase() == ".wav")
        sf_command (sound->sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);

    integers.resize ((size_t) blockFrames * 2);
    floats.resize ((size_t) blockFrames * 2);
    doubles.resize ((size_t) blockFrames * 2);
}

AudioOutput::~AudioOutput()
{
    sound.reset();
    temporary.deleteTemporaryFile();
    interruption::forget (cleanupSlot);
}

void AudioOutput::write (const AudioBlock& block)
{
    for (int start = 0; start < block.numFrames; start += blockFrames)
    {
        const auto n = juce::jmin (blockFrames, block.numFrames - start);

        // What a sample is written as: its value as read where the processor
        // left it unchanged, else the processor's.
        const auto value = [&] (int c, int i)
        {
            const auto processed = block.samples[c][(size_t) i];
            const auto asRead = block.read[c][(size_t) i];
            return processed == (float) asRead ? asRead : (double) processed;
        };

        sf_count_t written = 0;

        switch (format.samples.kind)
        {
            case Kind::integer:
            {
                // Rounded at the output's own depth and handed over
                // left-aligned, so samples read from a file of that depth go
                // back unchanged.
                const auto bits = format.samples.bits;
                const auto scale = std::ldexp (1.0, bits - 1);
                const auto largest = scale - 1.0;

                for (int i = 0; i < n; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto v = value (c, start + i) * scale;

                        // Rounded half away from zero, as std::round does,
                        // without its call.
                        auto q = (double) (juce::int64) (juce::jlimit (-2.0 * scale, 2.0 * scale, v)
                                                         + std::copysign (0.49999999999999994, v));

                        if (q > largest || q < -scale)
                        {
                            ++clipped.samples;
                            clipped.peak = juce::jmax (clipped.peak, std::abs (v) / scale);
                            q = juce::jlimit (-scale, largest, q);
                        }

                        integers[(size_t) (2 * i + c)] = (int) q * (1 << (32 - bits));
                    }
                }

                written = sf_writef_int (sound->sound, integers.data(), n);
                break;
            }
            case Kind::floating:
                if (format.samples.bits == 64)
                {
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                            doubles[(size_t) (2 * i + c)] = value (c, start + i);

                    written = sf_writef_double (sound->sound, doubles.data(), n);
                    break;
                }
                [[fallthrough]];
            case Kind::lossy:
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        floats[(size_t) (2 * i + c)] = (float) value (c, start + i);

                written = sf_writef_float (sound->sound, floats.data(), n);
                break;
        }

        if (written != n)
            throw RenderError ("cannot write " + describe (target) + ": " + sf_strerror (sound->sound));
    }
}

void AudioOutput::commit()
{
    const auto failed = sf_close (sound->sound) != 0;
    sound->sound = nullptr;

    if (failed)
        throw RenderError ("cannot write " + describe (target) + ": the file could not be finished");

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + describe (target) + ": the finished file could not be moved into place");

    interruption::forget (cleanupSlot);
    cleanupSlot = -1;
}
