// Decoding MP3 with libmpg123 as libsndfile does, but quietly and strictly.
#include "Mp3Decoder.h"

#include <mpg123.h>

#include <vector>

namespace
{
juce::String timeOf (juce::int64 frame, double rate)
{
    const auto seconds = (double) frame / rate;
    return juce::String ((int) seconds / 60) + ":" + juce::String (std::fmod (seconds, 60.0), 1).paddedLeft ('0', 4);
}
} // namespace

struct Mp3Decoder::Handle
{
    mpg123_handle* decoder = nullptr;

    // The decoded frame not yet handed out, and where the next frame's
    // header should start if nothing is skipped.
    std::vector<float> pending;
    size_t pendingStart = 0;
    off_t nextFrameAt = -1;
    juce::int64 framesOut = 0;
    bool finished = false;

    ~Handle()
    {
        if (decoder != nullptr)
            mpg123_delete (decoder);
    }
};

Mp3Decoder::Mp3Decoder (const juce::File& f) : file (f), handle (std::make_unique<Handle>())
{
    const auto cannotOpen = [this] { return RenderError ("input " + describe (file) + " is not MPEG audio that can be decoded"); };

    int error = MPG123_OK;
    handle->decoder = mpg123_new (nullptr, &error);

    if (handle->decoder == nullptr)
        throw RenderError ("cannot decode input " + describe (file) + ": " + mpg123_plain_strerror (error));

    auto* decoder = handle->decoder;

    // libsndfile's settings, so that the samples are its own: floats at the
    // stream's rate, the encoder's delay and padding left out.
    mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0);

    if (mpg123_open (decoder, file.getFullPathName().toRawUTF8()) != MPG123_OK)
        throw cannotOpen();

    long streamRate = 0;
    int encoding = 0;

    if (mpg123_getformat (decoder, &streamRate, &channels, &encoding) != MPG123_OK || streamRate <= 0 || channels < 1)
        throw cannotOpen();

    mpg123_format_none (decoder);
    mpg123_format (decoder, streamRate, channels, MPG123_ENC_FLOAT_32);
    rate = (double) streamRate;

    // A LAME tag (lame, ffmpeg and sox write one) gives the exact length, with
    // the encoder's delay and padding; without one the length is an estimate
    // from the file's size.
    long padding = -1;
    double unused = 0.0;
    mpg123_getstate (decoder, MPG123_ENC_PADDING, &padding, &unused);
    exactLength = padding >= 0;
    frames = juce::jmax ((off_t) 0, mpg123_length (decoder));
}

Mp3Decoder::~Mp3Decoder() = default;

int Mp3Decoder::read (float* interleaved, int wanted)
{
    auto& h = *handle;
    int done = 0;

    while (done < wanted)
    {
        if (h.pendingStart < h.pending.size())
        {
            const auto n = juce::jmin ((size_t) (wanted - done) * (size_t) channels, h.pending.size() - h.pendingStart);
            std::copy_n (h.pending.data() + h.pendingStart, n, interleaved + (size_t) done * (size_t) channels);
            h.pendingStart += n;
            done += (int) (n / (size_t) channels);
            continue;
        }

        if (h.finished)
            break;

        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const auto result = mpg123_decode_frame (h.decoder, &frameNumber, &audio, &bytes);

        if (result == MPG123_NEW_FORMAT)
            continue;

        const auto at = timeOf (h.framesOut, rate);

        if (result == MPG123_DONE)
        {
            h.finished = true;

            if (exactLength && h.framesOut < frames)
                throw RenderError ("input " + describe (file) + " is truncated: its audio ends at " + at + ", before the "
                                   + timeOf (frames, rate) + " its header gives");
            break;
        }

        if (result != MPG123_OK)
            throw RenderError ("input " + describe (file) + " is damaged: the MP3 decoder gave up at " + at + " ("
                               + juce::String (mpg123_strerror (h.decoder)) + ")");

        // The decoder skips what it cannot take for a frame and goes on from
        // the next one it finds; the audio there is missing.
        mpg123_frameinfo info {};
        mpg123_info (h.decoder, &info);
        const auto position = mpg123_framepos (h.decoder);

        if (h.nextFrameAt >= 0 && position != h.nextFrameAt)
            throw RenderError ("input " + describe (file) + " is damaged: the MP3 decoder had to skip "
                               + juce::String ((juce::int64) (position - h.nextFrameAt)) + " bytes at " + at);

        h.nextFrameAt = position + info.framesize;

        const auto* samples = reinterpret_cast<const float*> (audio);
        h.pending.assign (samples, samples + bytes / sizeof (float));
        h.pendingStart = 0;
        h.framesOut += (juce::int64) (bytes / sizeof (float)) / channels;
    }

    return done;
}

void Mp3Decoder::rewind()
{
    auto& h = *handle;

    if (mpg123_seek (h.decoder, 0, SEEK_SET) < 0)
        throw RenderError ("cannot read input " + describe (file) + " a second time: " + mpg123_strerror (h.decoder));

    h.pending.clear();
    h.pendingStart = 0;
    h.nextFrameAt = -1;
    h.framesOut = 0;
    h.finished = false;
}
