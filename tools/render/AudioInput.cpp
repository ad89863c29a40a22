// Reading an input file through libsndfile.
#include "AudioInput.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using Kind = SampleFormat::Kind;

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
} // namespace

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
    integers.resize ((size_t) (fileBlockFrames * channels));
    doubles.resize ((size_t) (fileBlockFrames * channels));
}

AudioInput::~AudioInput() = default;

double AudioInput::sampleRate() const noexcept { return sound->info.samplerate; }
juce::int64 AudioInput::length() const noexcept { return sound->info.frames; }
int AudioInput::numChannels() const noexcept { return sound->info.channels; }

bool AudioInput::read (AudioBlock& block)
{
    const auto channels = numChannels();
    const auto wanted = (int) juce::jmin ((juce::int64) juce::jmin (fileBlockFrames, (int) block.samples[0].size()),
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
