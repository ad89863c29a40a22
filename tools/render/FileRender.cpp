// Rendering one file: reading, processing and writing on threads of their own.
#include "FileRender.h"

#include "AudioInput.h"
#include "BlockQueue.h"
#include "Loudness.h"
#include "audio/MVProcessor.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
// Differing paths can still lead to one file through links, which equivalent() detects. Passing an
// error code keeps it from throwing, and an output that does not exist yet counts as a different
// file.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    std::error_code error;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// The processor as a host sets it up for the whole file: the level is set
// before prepareToPlay, so the file plays at it from the first sample.
std::unique_ptr<MVProcessor> preparedProcessor (double sampleRate, const RenderSettings& settings, float levelDb)
{
    auto processor = std::make_unique<MVProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, settings.blockSize);

    auto& parameters = processor->parameters;
    parameters.getParameter ("enabled")->setValue (settings.enabled ? 1.0f : 0.0f);
    auto* level = parameters.getParameter ("level");
    // setValue() takes the normalised range of 0 to 1, so the decibels are converted first.
    level->setValue (level->convertTo0to1 (levelDb));

    processor->prepareToPlay (sampleRate, settings.blockSize);
    return processor;
}

// Reads the input on one thread, processes on this one and hands each block
// to `consume` on a third, with a few blocks in flight between them.
void runPipeline (AudioInput& input, MVProcessor& processor, int blockSize,
                  const std::function<void (const AudioBlock&)>& onRead,
                  const std::function<void (const AudioBlock&)>& consume,
                  std::atomic<juce::int64>* framesDone)
{
    // The fixed set of blocks bounds the memory: a fast reader waits for a free block once all
    // six, 98304 frames together, are in use.
    constexpr int blocksInFlight = 6, framesPerBlock = 16384;
    std::vector<std::unique_ptr<AudioBlock>> blocks;
    // Blocks circulate from `empty` to `full` to `processed` and back. The queues carry bare
    // pointers; `blocks` owns the memory and outlives both threads, which are joined below.
    BlockQueue empty, full, processed;

    for (int i = 0; i < blocksInFlight; ++i)
    {
        blocks.push_back (std::make_unique<AudioBlock> (framesPerBlock));
        empty.put (blocks.back().get());
    }

    std::exception_ptr failure;
    std::mutex failureLock;
    // Must be called from a catch block, as it stores the current exception. The first failure is
    // kept, and closing all three queues wakes whichever threads are waiting on them.
    const auto fail = [&]
    {
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            if (failure == nullptr)
                failure = std::current_exception();
        }
        empty.close();
        full.close();
        processed.close();
    };

    std::thread reader ([&]
    {
        try
        {
            while (auto* block = empty.take())
            {
                if (! input.read (*block))
                    break;

                // Has to come before the block is put into `full`: from then on the processing
                // thread may overwrite its samples, and the input's loudness would be measured on
                // processed audio.
                if (onRead)
                    onRead (*block);

                if (framesDone != nullptr)
                    *framesDone += block->numFrames;

                full.put (block);
            }
        }
        catch (...) { fail(); }

        // Passes on the end of the input: the loop below drains `full` and closes `processed`,
        // which then ends the writer. Closing again after a failure does no harm.
        full.close();
    });

    std::thread writer ([&]
    {
        try
        {
            while (auto* block = processed.take())
            {
                consume (*block);
                empty.put (block);
            }
        }
        catch (...) { fail(); }
    });

    juce::MidiBuffer midi;

    while (auto* block = full.take())
    {
        // Cuts the block into host-sized pieces, the last perhaps shorter: at 1000 frames, 16384
        // make sixteen calls and one of 384. The block size must be above zero for the loop to
        // advance.
        for (int start = 0; start < block->numFrames; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, block->numFrames - start);
            float* channels[] = { block->samples[0].data() + start, block->samples[1].data() + start };
            // The buffer refers to the block's own memory, so processing happens in place.
            juce::AudioBuffer<float> buffer (channels, 2, n);
            processor.processBlock (buffer, midi);
        }

        processed.put (block);
    }

    // Must precede the joins, or the writer would wait forever for another block.
    processed.close();
    reader.join();
    writer.join();
    processor.releaseResources();

    // Both threads have ended, so `failure` is read without its lock; rethrowing brings their
    // error to the caller's thread.
    if (failure != nullptr)
        std::rethrow_exception (failure);
}
} // namespace

// Matching the loudness reads the file twice, so 1000 frames count as 2000, in step with what
// runPipeline() adds to its counter. An error is dropped here because renderFile() meets it again.
juce::int64 framesToRender (const juce::File& input, const RenderSettings& settings)
{
    try
    {
        return AudioInput (input).length() * (settings.matchLoudness ? 2 : 1);
    }
    catch (const RenderError&)
    {
        return 0;
    }
}

RenderReport renderFile (const juce::File& inputFile, const juce::File& outputFile, const RenderSettings& settings,
                         std::atomic<juce::int64>* framesDone)
{
    if (sameFile (inputFile, outputFile))
        throw RenderError ("output " + describe (outputFile) + " names the input file; choose another name");

    AudioInput input (inputFile);
    const auto sampleRate = input.sampleRate();
    const auto format = OutputFormat::forFile (outputFile, input.format(), settings.samples, sampleRate, input.length());

    RenderReport report;
    report.levelDb = settings.levelDb;
    report.matchedLoudness = settings.matchLoudness;

    // A first pass measures the input and what the car makes of it at 0 dB;
    // the level then makes up the difference.
    if (settings.matchLoudness)
    {
        LoudnessMeter in (sampleRate), out (sampleRate);
        auto processor = preparedProcessor (sampleRate, settings, 0.0f);
        runPipeline (input, *processor, settings.blockSize,
                     [&] (const AudioBlock& block) { in.add (block); },
                     [&] (const AudioBlock& block) { out.add (block); },
                     framesDone);
        // Both passes share one input, which the first has read to its end.
        input.rewind();

        report.inputLoudness = in.integrated();
        // An input at -14 LUFS that comes out at -17.5 gets +3.5 dB. Silence measures as minus
        // infinity, which leaves no finite difference, and the level then stays at 0 dB.
        const auto difference = report.inputLoudness - out.integrated();
        report.levelDb = std::isfinite (difference) ? (float) juce::jlimit (-24.0, 24.0, difference) : 0.0f;
    }

    // Made after the measuring pass, so a failure there comes before any output is begun.
    AudioOutput output (outputFile, sampleRate, format);
    // A new processor, so nothing left over from the measuring pass sounds at the start of the
    // file.
    auto processor = preparedProcessor (sampleRate, settings, report.levelDb);
    runPipeline (input, *processor, settings.blockSize, {},
                 [&] (const AudioBlock& block) { output.write (block); },
                 framesDone);

    // Reached only if the pipeline did not throw; otherwise the output is destroyed uncommitted
    // and the target stays as it was.
    output.commit();
    report.clipping = output.clipping();
    return report;
}

juce::String loudnessLine (const juce::File& output, const RenderReport& report)
{
    if (! report.matchedLoudness)
        return {};

    // Only the plus sign is added by hand, as a negative number brings its own.
    return "Matched " + describe (output) + " to the input's loudness of " + juce::String (report.inputLoudness, 1)
           + " LUFS with a level of " + (report.levelDb >= 0.0f ? "+" : "") + juce::String (report.levelDb, 2) + " dB";
}

juce::String clippingWarning (const juce::File& output, const RenderReport& report)
{
    const auto& clipping = report.clipping;

    if (clipping.samples == 0)
        return {};

    const auto over = juce::Decibels::gainToDecibels (clipping.peak);
    // Rounded up to a tenth so the advised cut is enough: a peak of 1.2 is 1.58 dB over, which
    // gives 1.6.
    const auto lower = std::ceil (over * 10.0) / 10.0;
    const auto peak = " samples clipped in " + describe (output) + ", peak +" + juce::String (over, 1) + " dBFS; ";
    const juce::String floating ("write floating point (--format float, in a .wav, .aiff or .caf)");

    if (report.matchedLoudness)
    {
        // Rounded down for the same reason: a matched level of 2.35 dB less 1.6 is 0.75, advised
        // as 0.7.
        const auto level = std::floor ((report.levelDb - lower) * 10.0) / 10.0;
        return "warning: matching the loudness left " + juce::String (clipping.samples) + peak + floating
               + ", or leave out --match-loudness and give --level " + juce::String (level, 1)
               + " (the matched level less " + juce::String (lower, 1) + " dB)";
    }

    return "warning: " + juce::String (clipping.samples) + peak + "lower --level by " + juce::String (lower, 1) + " dB, or " + floating;
}
