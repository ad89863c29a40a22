// Audio files through libsndfile: the input read as the processor's stereo
// blocks, and the output written into a temporary file that becomes OUTPUT
// only once the render is finished.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A failure the user can act on: printed as one line, exit status 1.
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

juce::String describe (const juce::File& file);

// How a file holds its samples: integers or floating point of so many bits,
// or a lossy coding, which has no depth.
struct SampleFormat
{
    enum class Kind { integer, floating, lossy };

    Kind kind = Kind::lossy;
    int bits = 0;

    bool operator== (const SampleFormat& other) const { return kind == other.kind && bits == other.bits; }
    juce::String text() const;
};

// Stereo frames on their way through the render: the processor's samples,
// and the values they were read as. A sample the processor leaves unchanged
// is written as read, so a 32-bit integer or a 64-bit float file passes
// through the processor's single precision intact.
struct AudioBlock
{
    explicit AudioBlock (int capacity);

    std::vector<float> samples[2];
    std::vector<double> read[2];
    int numFrames = 0;
};

class AudioInput
{
public:
    // Throws RenderError for a missing, unreadable, empty or non-audio file,
    // or one of more than two channels.
    explicit AudioInput (const juce::File& file);
    ~AudioInput();

    double sampleRate() const noexcept;
    juce::int64 length() const noexcept;
    int numChannels() const noexcept;
    SampleFormat format() const noexcept { return sampleFormat; }

    // Reads the next frames into the block, a mono file into both channels;
    // false at the end. Throws RenderError where the file ends before its
    // header says it does, or its data is damaged.
    bool read (AudioBlock&);

    // Starts again from the first frame.
    void rewind();

private:
    struct File;

    juce::File file;
    std::unique_ptr<File> sound;
    SampleFormat sampleFormat;
    juce::int64 framesRead = 0;
    std::vector<int> integers;
    std::vector<double> doubles;
};

// What the user asked of the output's samples, beyond its extension.
struct SampleRequest
{
    std::optional<SampleFormat::Kind> kind;
    std::optional<int> bits;
};

// The file format an output is written in: the container its extension
// names, and the sample format it holds.
struct OutputFormat
{
    int sndfileFormat = 0;
    SampleFormat samples;
    juce::String name;

    // The format for OUTPUT's extension: a lossless one keeps the input's
    // samples where it can hold them, else takes 24-bit integers, unless the
    // request says otherwise. Throws RenderError for an unknown extension
    // or a request the format cannot meet.
    static OutputFormat forFile (const juce::File& output, SampleFormat input, const SampleRequest&, double sampleRate);

    bool isLossy() const noexcept { return samples.kind == SampleFormat::Kind::lossy; }
};

// Samples that did not fit into an integer output.
struct Clipping
{
    juce::int64 samples = 0;
    double peak = 0.0; // the largest magnitude asked for, 1 being full scale
};

// Writes into a temporary file beside the target and moves it into place
// only on commit(), so a failed or interrupted render leaves nothing behind.
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, double sampleRate, const OutputFormat&);
    ~AudioOutput();

    void write (const AudioBlock&);
    void commit();

    const Clipping& clipping() const noexcept { return clipped; }

private:
    struct File;

    juce::File target;
    OutputFormat format;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;
    std::unique_ptr<File> sound;
    Clipping clipped;
    std::vector<int> integers;
    std::vector<float> floats;
    std::vector<double> doubles;
};
