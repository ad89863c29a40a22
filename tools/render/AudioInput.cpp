// Reading an input file: through libsndfile, MP3 through libmpg123.
#include "AudioInput.h"

#include "MisreadHeaders.h"
#include "Mp3Decoder.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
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
// it goes, and notes the header's larger size in its log. A size of 0 or
// 0xFFFFFFFF is no promise: it is what a program writing to a pipe (ffmpeg,
// sox) leaves there, not knowing the size yet, and the audio runs to the end.
bool headerPromisesMoreThanItHolds (SNDFILE* sound)
{
    std::vector<char> log (16384);
    sf_command (sound, SFC_GET_LOG_INFO, log.data(), (int) log.size());

    for (auto line : juce::StringArray::fromLines (log.data()))
    {
        line = line.trim();

        if ((line.startsWith ("data ") || line.startsWith ("SSND ")) && line.contains ("(should be"))
        {
            const auto declared = line.fromFirstOccurrenceOf (":", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
            return declared != "0" && declared != "4294967295";
        }
    }

    return false;
}

// MP3 has no container to name it: a file that opens with an ID3 tag or an
// MPEG frame's sync word is taken for one.
bool looksLikeMpegAudio (const juce::File& file)
{
    juce::FileInputStream in (file);
    unsigned char start[3] {};
    return in.openedOk() && in.read (start, 3) == 3
           && (std::memcmp (start, "ID3", 3) == 0 || (start[0] == 0xFF && (start[1] & 0xE0) == 0xE0));
}

juce::String timeOf (juce::int64 frame, double rate)
{
    const auto seconds = (double) frame / rate;
    return juce::String ((int) seconds / 60) + ":" + juce::String (std::fmod (seconds, 60.0), 3).paddedLeft ('0', 6);
}
} // namespace

struct AudioInput::File
{
    SF_INFO info {};
    SNDFILE* sound = nullptr;
    std::unique_ptr<Mp3Decoder> mp3;
    bool knownLength = true;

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

    auto& info = sound->info;
    // libsndfile reads an AIFF rate below 1 Hz (0, say) as 1 Hz.
    const auto rateRefused = [&] (double rate)
    {
        return RenderError ("input " + describe (file)
                            + (rate <= 1.0 ? juce::String (" is at 1 Hz or less") : " is at " + juce::String::formatted ("%.0f", rate) + " Hz")
                            + "; morvent-render renders sample rates from " + renderableRates);
    };
    const auto renderable = [] (double rate) { return rate >= lowestRate && rate <= highestRate; };

    if (looksLikeMpegAudio (file))
    {
        sound->mp3 = std::make_unique<Mp3Decoder> (file);
        info.samplerate = (int) sound->mp3->sampleRate();
        info.channels = sound->mp3->numChannels();
        info.frames = sound->mp3->length();
        sound->knownLength = false; // the decoder checks an exact length itself

        if (info.frames <= 0)
            throw RenderError ("input " + describe (file) + " holds no audio");
    }
    else
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            throw RenderError ("cannot read input " + describe (file) + ": " + juce::String (std::strerror (errno)));

        const auto raw = layoutLibsndfileMisreads (file);

        if (raw)
        {
            // A header we read ourselves may give any rate a 32-bit or a
            // double field holds, more than an int can.
            if (! renderable (raw->sampleRate))
            {
                ::close (fd);
                throw rateRefused (raw->sampleRate);
            }

            info.samplerate = (int) raw->sampleRate;
            info.channels = raw->channels;
            info.format = raw->sndfileFormat;
        }

        sound->sound = sf_open_fd (fd, SFM_READ, &info, SF_TRUE);

        if (sound->sound == nullptr)
            throw RenderError ("input " + describe (file) + " is not audio in a format morvent-render reads"
                               " (WAV, AIFF, FLAC, CAF, Ogg Vorbis, Opus or MP3)");

        if (raw)
        {
            auto offset = (sf_count_t) raw->dataOffset;
            // The command moves the data's start but not the file's position
            // (it seeks by nothing from where it is, which libsndfile skips).
            sf_command (sound->sound, SFC_SET_RAW_START_OFFSET, &offset, sizeof (offset));
            sf_seek (sound->sound, 0, SEEK_SET);
            info.frames = raw->frames;
        }

        // A FLAC written to a pipe says nothing of its length.
        if (info.frames == SF_COUNT_MAX)
        {
            info.frames = 0;
            sound->knownLength = false;
        }
        else if (info.frames <= 0)
        {
            throw RenderError ("input " + describe (file) + " holds no audio");
        }
    }

    const auto channels = info.channels;

    if (channels > 2)
        throw RenderError ("input " + describe (file) + " has " + juce::String (channels)
                           + " channels; Morvent renders mono and stereo files only");

    if (! renderable (info.samplerate))
        throw rateRefused (info.samplerate);

    if (sound->sound != nullptr && headerPromisesMoreThanItHolds (sound->sound))
        throw RenderError ("input " + describe (file) + " is truncated: its audio data ends before its header says");

    sampleFormat = sound->mp3 != nullptr ? SampleFormat {} : sampleFormatOf (info.format);
    integers.resize ((size_t) (fileBlockFrames * channels));
    doubles.resize ((size_t) (fileBlockFrames * channels));

    if (sound->mp3 != nullptr)
        floats.resize ((size_t) (fileBlockFrames * channels));
}

AudioInput::~AudioInput() = default;

double AudioInput::sampleRate() const noexcept { return sound->info.samplerate; }
juce::int64 AudioInput::length() const noexcept { return sound->info.frames; }
int AudioInput::numChannels() const noexcept { return sound->info.channels; }

bool AudioInput::read (AudioBlock& block)
{
    const auto channels = numChannels();
    const auto room = (juce::int64) juce::jmin (fileBlockFrames, (int) block.samples[0].size());
    const auto wanted = (int) (sound->knownLength ? juce::jmin (room, length() - framesRead) : room);
    sf_count_t got = 0;

    const auto deinterleave = [&] (const auto* interleaved, auto scale)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto* in = interleaved + (channels == 2 ? c : 0);
            auto* values = block.read[c].data();

            for (sf_count_t i = 0; i < got; ++i)
                values[i] = (double) in[i * channels] * scale;
        }
    };

    if (sound->mp3 != nullptr)
    {
        got = wanted > 0 ? sound->mp3->read (floats.data(), wanted) : 0;
        deinterleave (floats.data(), 1.0);
    }
    else if (sampleFormat.kind == Kind::integer)
    {
        // Integers are read left-aligned in 32 bits, which every depth gives
        // exactly; 1 / 2^31 scales them to full scale without rounding.
        got = wanted > 0 ? sf_readf_int (sound->sound, integers.data(), wanted) : 0;
        deinterleave (integers.data(), 1.0 / 2147483648.0);
    }
    else
    {
        got = wanted > 0 ? sf_readf_double (sound->sound, doubles.data(), wanted) : 0;
        deinterleave (doubles.data(), 1.0);
    }

    if (sound->sound != nullptr && sf_error (sound->sound) != SF_ERR_NO_ERROR)
    {
        // libsndfile's messages read "Error : what went wrong."
        const auto reason = juce::String (sf_strerror (sound->sound)).fromFirstOccurrenceOf ("Error : ", false, false).upToLastOccurrenceOf (".", false, false);
        throw RenderError ("input " + describe (file) + " is truncated or damaged: " + (reason.isEmpty() ? juce::String (sf_strerror (sound->sound)) : reason));
    }

    // A NaN or an infinity makes no sound: the processor's output from there
    // on would be nonsense, and an integer output could not even hold it.
    for (int c = 0; c < 2; ++c)
        for (sf_count_t i = 0; i < got; ++i)
            if (! std::isfinite (block.read[c][(size_t) i]))
                throw RenderError ("input " + describe (file) + " holds samples that are not finite numbers (NaN or infinity), the first at "
                                   + timeOf (framesRead + i, sampleRate()) + "; morvent-render renders finite audio only");

    for (int c = 0; c < 2; ++c)
        for (sf_count_t i = 0; i < got; ++i)
            block.samples[c][(size_t) i] = (float) block.read[c][(size_t) i];

    framesRead += got;
    block.numFrames = (int) got;

    if (got < wanted && sound->knownLength)
        throw RenderError ("input " + describe (file) + (sampleFormat.kind == Kind::lossy ? " is truncated or damaged" : " is truncated")
                           + ": its audio data ends before its header says");

    return got > 0;
}

void AudioInput::rewind()
{
    if (sound->mp3 != nullptr)
        sound->mp3->rewind();
    else if (sf_seek (sound->sound, 0, SEEK_SET) != 0)
        throw RenderError ("cannot read input " + describe (file) + " a second time: " + sf_strerror (sound->sound));

    framesRead = 0;
}
