/*
 * Streams an audio file block by block through the processor into a new file. Checks that need no
 * audio come first, then the input is opened and validated before the output is created. Each pass
 * of the loop reads, processes in place and writes the same buffer. The result reaches its final
 * name only at commit(), so an exception anywhere earlier leaves an existing output file as it
 * was.
 */
#include "FileRender.h"

#include "AudioFiles.h"
#include "audio/MVProcessor.h"

#include <filesystem>
#include <unistd.h>

namespace
{
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // Different paths can lead to one file, for instance through a link. The error_code overload
    // returns false instead of throwing when the output does not exist yet.
    std::error_code error;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// A percentage on the terminal for renders long enough to wait for.
class Progress
{
public:
    // Stays silent when stderr is not a terminal, so redirected logs hold no carriage returns. A
    // count of 0 also turns it off, which keeps update() from dividing by zero.
    explicit Progress (juce::int64 numSamples)
        : total (numSamples), shown (isatty (STDERR_FILENO) && numSamples > 0) {}

    void update (juce::int64 done)
    {
        if (! shown)
            return;

        const auto percent = (int) (100 * done / total);

        if (percent != lastPercent)
        {
            std::fprintf (stderr, "\rRendering... %3d%%", percent);
            std::fflush (stderr);
            lastPercent = percent;
        }
    }

    ~Progress()
    {
        if (shown)
            std::fprintf (stderr, "\r%20s\r", "");
    }

private:
    juce::int64 total;
    bool shown;
    int lastPercent = -1;
};

constexpr double progressAfterSeconds = 20.0;
} // namespace

void renderFile (const juce::File& inputFile, const juce::File& outputFile, const RenderSettings& settings)
{
    auto& format = formatForOutput (outputFile); // refuses an unknown format before any work

    if (sameFile (inputFile, outputFile))
        throw RenderError ("output " + describe (outputFile) + " names the input file; choose another name");

    AudioInput input (inputFile);
    auto& reader = input.reader();
    const auto sampleRate = reader.sampleRate;
    const auto length = reader.lengthInSamples;

    // A float input asks for 32 bits, which a format without that depth lowers to its deepest,
    // such as 24 for FLAC.
    AudioOutput output (outputFile, sampleRate,
                        outputBitDepth (format, reader.usesFloatingPointData ? 32 : (int) reader.bitsPerSample));

    MVProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, settings.blockSize);

    // Set before prepareToPlay, so the whole file plays at this level with no ramp.
    auto& parameters = processor.parameters;
    parameters.getParameter ("enabled")->setValue (settings.enabled ? 1.0f : 0.0f);
    auto* level = parameters.getParameter ("level");
    // Parameters take normalised values from 0 to 1, so the level in dB has to be converted first.
    level->setValue (level->convertTo0to1 (settings.levelDb));

    processor.prepareToPlay (sampleRate, settings.blockSize);

    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;
    Progress progress (length > (juce::int64) (progressAfterSeconds * sampleRate) ? length : 0);

    for (juce::int64 position = 0; position < length; position += settings.blockSize)
    {
        // The last block holds only what is left: 1000 samples at a block size of 512 run as 512
        // and then 488. The buffer shrinks without reallocating, so the processor never sees
        // padding.
        const auto numSamples = (int) juce::jmin ((juce::int64) settings.blockSize, length - position);
        buffer.setSize (2, numSamples, false, false, true);

        input.read (buffer, position, numSamples);
        processor.processBlock (buffer, midi);
        output.write (buffer, numSamples);

        progress.update (position + numSamples);
    }

    processor.releaseResources();
    output.commit();
}
