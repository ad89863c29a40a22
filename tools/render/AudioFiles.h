#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <stdexcept>

// A failure the user can act on: printed as one line, exit status 1.
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

// An input file with a reader that knows whether the data ran out early.
class AudioInput
{
public:
    // Throws RenderError for a missing, unreadable, empty, non-audio or
    // non-stereo file.
    explicit AudioInput (const juce::File& file);
    ~AudioInput();

    juce::AudioFormatReader& reader() { return *formatReader; }

    // Reads samples [start, start + numSamples) into the buffer's first
    // numSamples; throws RenderError if the file ends before them.
    void read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples);

private:
    class Stream;

    juce::File file;
    Stream* stream = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> formatReader;
};

// The writer's format from the output name's extension; throws RenderError
// for an extension it does not know.
juce::AudioFormat& formatForOutput (const juce::File& output);

// The bit depth closest to the input's that the format can write.
int outputBitDepth (juce::AudioFormat& format, int inputBits);

// Writes into a temporary file beside the target and moves it into place
// only on commit(), so a failed render leaves nothing behind.
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, double sampleRate, int bitsPerSample);
    ~AudioOutput();

    void write (const juce::AudioBuffer<float>& buffer, int numSamples);
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<int> integerSamples[2];
};

juce::String describe (const juce::File& file);
