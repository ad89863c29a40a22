/*
 * Opens and checks input audio files, and writes output audio through a temporary file. The
 * AudioInput constructor turns away unusable files, then arms a watch for short reads on the
 * stream beneath the reader; read() consults that watch after each block. FLAC goes through a
 * complete trial decode instead. AudioOutput takes blocks through write() and puts the file in
 * place in commit(), which has to come last because it destroys the writer. Both classes share one
 * format manager, and failures surface as RenderError.
 */
#include "AudioFiles.h"

#include <FLAC/stream_decoder.h>

#include <filesystem>

namespace
{
juce::AudioFormatManager& formats()
{
    // Both statics are initialised once, in this order, on the first call, so the formats are
    // registered before anyone sees the manager and are never registered twice.
    static juce::AudioFormatManager manager;
    [[maybe_unused]] static const bool registered = (manager.registerBasicFormats(), true);
    return manager;
}

// The framework's FLAC reader fills a stream that ends early with silence, so
// FLAC input is decoded once up front to prove it holds every sample it claims.
bool flacDecodesCompletely (const juce::File& file)
{
    // Handed to libFLAC as client data, because its callbacks are plain function pointers and the
    // lambdas below cannot capture anything.
    struct Decode
    {
        FLAC__uint64 samples = 0;
        bool failed = false;
    } decode;

    auto* decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        return false;

    // Has to be set before the decoder is initialised. FLAC__stream_decoder_finish then returns
    // false when the decoded audio does not match the checksum stored in the file.
    FLAC__stream_decoder_set_md5_checking (decoder, true);

    const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        // The block size counts samples per channel, the same unit as the stream's total, so the
        // two can be compared directly.
        static_cast<Decode*> (data)->samples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // The decoder may resynchronise after an error and still reach the end of the stream, so the
    // error has to be remembered here.
    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        static_cast<Decode*> (data)->failed = true;
    };

    auto ok = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onWrite, nullptr, onError, &decode)
              == FLAC__STREAM_DECODER_INIT_STATUS_OK;

    ok = ok && FLAC__stream_decoder_process_until_end_of_stream (decoder);
    // Read before finishing, which clears the stream information. A total of 0 means the header
    // leaves the length unknown, and the count is then not compared. If it claims 48000 samples
    // but only 40960 were decoded, the file is refused.
    const auto total = FLAC__stream_decoder_get_total_samples (decoder);
    ok = ok && FLAC__stream_decoder_finish (decoder) && ! decode.failed && (total == 0 || decode.samples == total);

    FLAC__stream_decoder_delete (decoder);
    return ok;
}
} // namespace

juce::String describe (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

// Notes a read that returns fewer bytes than asked for while samples are
// being read: the file's data ends before its header says it does.
class AudioInput::Stream : public juce::FileInputStream
{
public:
    using juce::FileInputStream::FileInputStream;

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const auto numRead = juce::FileInputStream::read (destBuffer, maxBytesToRead);
        // Once set, the flag stays set, so a later full read cannot hide an earlier short one.
        // With watching on, asking for 4096 bytes and getting 1000 sets it.
        endedEarly = endedEarly || (watching && numRead < maxBytesToRead);
        return numRead;
    }

    bool watching = false;
    bool endedEarly = false;
};

AudioInput::AudioInput (const juce::File& f) : file (f)
{
    if (! file.exists())
        throw RenderError ("input " + describe (file) + " does not exist");

    if (file.isDirectory())
        throw RenderError ("input " + describe (file) + " is a folder, not an audio file");

    if (file.getSize() == 0)
        throw RenderError ("input " + describe (file) + " is empty");

    auto fileStream = std::make_unique<Stream> (file);

    if (fileStream->failedToOpen())
        throw RenderError ("cannot read input " + describe (file) + ": " + fileStream->getStatus().getErrorMessage());

    // The pointer is taken before ownership moves to the reader, and stays valid as long as
    // formatReader lives. If no reader is created, the constructor throws before the pointer is
    // used.
    stream = fileStream.get();
    formatReader.reset (formats().createReaderFor (std::move (fileStream)));

    if (formatReader == nullptr)
        throw RenderError ("input " + describe (file) + " is not a WAV, AIFF or FLAC audio file");

    if (formatReader->numChannels != 2)
        throw RenderError ("input " + describe (file) + " has " + juce::String (formatReader->numChannels)
                           + " channel(s); Morvent is a stereo effect and renders stereo files only");

    if (formatReader->lengthInSamples <= 0)
        throw RenderError ("input " + describe (file) + " holds no audio");

    // FLAC reads ahead in blocks, so a short read there is normal; it is
    // checked by a full decode instead.
    if (formatReader->getFormatName() == "FLAC file")
    {
        if (! flacDecodesCompletely (file))
            throw RenderError ("input " + describe (file) + " is truncated or damaged");
    }
    else
    {
        // Armed only after the header has been parsed, since a short read while formats are being
        // probed says nothing about the samples.
        stream->watching = true;
    }
}

AudioInput::~AudioInput() = default;

void AudioInput::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples)
{
    // The two flags fill the left and right channels from the reader. Missing data shows up
    // through the stream's flag, so it is tested after the read and before the caller can use the
    // block.
    formatReader->read (&buffer, 0, numSamples, start, true, true);

    if (stream->endedEarly)
        throw RenderError ("input " + describe (file) + " is truncated: its audio data ends early");
}

juce::AudioFormat& formatForOutput (const juce::File& output)
{
    if (auto* format = formats().findFormatForFileExtension (output.getFileExtension()))
        return *format;

    throw RenderError ("cannot write " + describe (output) + ": unknown output format '"
                       + output.getFileExtension() + "' (use .wav, .aiff or .flac)");
}

// Picks the first depth at or above the input's, which relies on the format listing its depths in
// ascending order. FLAC offers 16 and 24, so an 8-bit input gives 16, and a 32-bit one falls
// through to the last entry, 24.
int outputBitDepth (juce::AudioFormat& format, int inputBits)
{
    const auto depths = format.getPossibleBitDepths();

    for (auto bits : depths)
        if (bits >= inputBits)
            return bits;

    return depths.getLast();
}

AudioOutput::AudioOutput (const juce::File& t, double sampleRate, int bitsPerSample)
    : target (t), temporary (t)
{
    auto& format = formatForOutput (target);

    if (target.isDirectory())
        throw RenderError ("cannot write " + describe (target) + ": it is a folder");

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (stream->failedToOpen())
        throw RenderError ("cannot write " + describe (target) + ": " + stream->getStatus().getErrorMessage());

    // The writer takes ownership of the stream only on success, so the unique_ptr keeps it until
    // the null check has passed and still deletes it when the check throws.
    writer.reset (format.createWriterFor (stream.get(), sampleRate, 2, bitsPerSample, {}, 0));

    if (writer == nullptr)
        throw RenderError ("cannot write " + describe (target) + ": " + format.getFormatName() + " does not support "
                           + juce::String (sampleRate) + " Hz at " + juce::String (bitsPerSample) + " bits");

    stream.release(); // the writer owns it now
}

// Members are destroyed in reverse order, so the writer closes its stream before the temporary
// file is deleted.
AudioOutput::~AudioOutput() = default;

void AudioOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto ok = true;

    if (writer->isFloatingPoint())
    {
        ok = writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
    else
    {
        // Rounded at the output's own depth, and handed over left-aligned in
        // 32 bits, so samples read from a file of that depth go back unchanged.
        // (The framework's float path scales by 2^31 - 1 and truncates, which
        // moves positive samples above half scale by one step.)
        const auto bits = (int) writer->getBitsPerSample();
        // At 16 bits the scale is 32768 and the largest value 32767: an input of 0.5 becomes
        // 16384, while 1.0 would become 32768 and is limited to 32767.
        const auto scale = std::ldexp (1.0, bits - 1);
        const auto largest = scale - 1.0;

        // The writer expects a list of channel pointers that ends in a null, which is the third
        // entry.
        const int* channels[3] = {};

        for (int c = 0; c < 2; ++c)
        {
            auto& samples = integerSamples[(size_t) c];
            samples.resize ((size_t) numSamples);
            channels[c] = samples.data();

            const auto* in = buffer.getReadPointer (c);
            auto* out = samples.data();

            // Limiting comes before the cast, so the value fits the depth. The multiplication
            // moves it to the top bits, at 16 bits by 65536, taking 16384 to 1073741824; at 32
            // bits the factor is 1.
            for (int i = 0; i < numSamples; ++i)
                out[i] = (int) juce::jlimit (-scale, largest, std::round ((double) in[i] * scale)) * (1 << (32 - bits));
        }

        ok = writer->write (channels, numSamples);
    }

    if (! ok)
        throw RenderError ("cannot write " + describe (target) + ": the disk refused the data");
}

void AudioOutput::commit()
{
    // The move below must find a complete file, so the writer goes first. No write() may follow,
    // as the writer is now null.
    writer.reset(); // flushes and closes the stream

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + describe (target) + ": the finished file could not be moved into place");
}
