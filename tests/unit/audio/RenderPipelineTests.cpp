#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

using namespace testsignals;

namespace
{
// Both channels hold the same value throughout. At 1 the output of the plain path is the gain
// itself, and the envelope gets a steady level to rise to.
juce::AudioBuffer<float> constant (int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

// The gain applied to each sample, read off a constant input of 1.
std::vector<float> gainsOf (const juce::AudioBuffer<float>& out)
{
    // Reads channel 1 only. The samples are gains only while the power is off, since the car
    // response would colour them.
    return { out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples() };
}

const auto minus6 = juce::Decibels::decibelsToGain (-6.0f);
} // namespace

TEST (RenderPipeline, PowerOffAtZeroDbIsBitIdentical)
{
    auto processor = prepared (48000.0, 512, false, 0.0f);
    const auto input = noise (48000, 0.9f);
    auto output = input;
    processAll (*processor, output, 512);

    // Compares bytes rather than floats, so even a zero that changed its sign would fail.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (input.getReadPointer (c), output.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);

    // With the power off no peak is published, but the envelope goes on following the input.
    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_GT (processor->envelopeLevel.load(), 0.1f);
}

TEST (RenderPipeline, PowerOffAppliesOnlyTheLevel)
{
    // The level is set as part of preparing, so the gain starts at its target: the very first
    // sample must already carry it, with no ramp from 0 dB.
    auto processor = prepared (48000.0, 512, false, -6.0f);
    const auto input = noise (4096);
    auto output = input;
    processAll (*processor, output, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i) * minus6);
}

TEST (RenderPipeline, PowerOnRunsTheCarResponse)
{
    auto processor = prepared (48000.0, 512, true, 0.0f);
    const auto input = noise (4096);
    auto output = input;
    processAll (*processor, output, 512);

    // The bare renderer gets the same rate and the same 512-sample blocks, so whatever it carries
    // from block to block matches. At 0 dB the processor must add nothing to it, hence the exact
    // comparison.
    MVRenderer reference;
    reference.prepare (48000.0, 512);
    auto expected = input;
    inBlocks (expected, 512, [&] (juce::AudioBuffer<float>& block) { reference.process (block); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i));

    // The peak covers the latest block only, so it is held against the last 512 input samples. A
    // tolerance of 0 asks for the exact value.
    EXPECT_NEAR (processor->inputPeak.load(), input.getMagnitude (input.getNumSamples() - 512, 512), 0.0f);
}

TEST (RenderPipeline, LevelStepRampsOver479Samples)
{
    auto processor = prepared (48000.0, 256, false, 0.0f);
    auto audio = constant (2048, 1.0f);
    processAll (*processor, audio, 256, [&] (int start) { if (start == 256) setParameter (*processor, "level", -6.0f); });

    const auto gains = gainsOf (audio);
    // About (0.5012 - 1) / 479 = -0.00104 per sample: the ramp is linear in gain, not in decibels.
    const auto step = (minus6 - 1.0f) / 479.0f;

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (gains[(size_t) i], 1.0f);

    // The first sample of the block has already moved by one step. At k = 477 the gain has taken
    // 478 steps and is still just above the target; the 479th step, at sample 256 + 478, lands on
    // it. The tolerance allows for rounding that builds up along the ramp.
    for (int k = 0; k < 478; ++k)
        ASSERT_NEAR (gains[(size_t) (256 + k)], 1.0f + (float) (k + 1) * step, 1e-5f) << k;

    EXPECT_GT (gains[256 + 477], minus6);
    // From here on the gain must be the target exactly, with no rounding left over from the steps.
    for (size_t i = 256 + 478; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], minus6) << i;
}

TEST (RenderPipeline, NewLevelMidRampRestartsFromTheCurrentGain)
{
    auto processor = prepared (48000.0, 100, false, 0.0f);
    auto audio = constant (1500, 1.0f);
    processAll (*processor, audio, 100, [&] (int start)
    {
        if (start == 100) setParameter (*processor, "level", -6.0f);
        // This arrives 200 samples into the first ramp, when the gain is near 1 - 200 * 0.00104 =
        // 0.79.
        if (start == 300) setParameter (*processor, "level", 6.0f);
    });

    const auto gains = gainsOf (audio);
    const auto target = juce::Decibels::decibelsToGain (6.0f);
    const auto from = gains[299];
    EXPECT_LT (from, 1.0f);
    EXPECT_GT (from, minus6);

    // The new ramp takes the full 479 samples from the gain reached, not the 279 the first one had
    // left. Starting from anywhere but gains[299] would make a jump, heard as a click.
    const auto step = (target - from) / 479.0f;

    for (int k = 0; k < 478; ++k)
        ASSERT_NEAR (gains[(size_t) (300 + k)], from + (float) (k + 1) * step, 1e-5f) << k;

    EXPECT_LT (gains[300 + 477], target);
    EXPECT_EQ (gains[300 + 478], target);
}

TEST (RenderPipeline, EnvelopeTimingWithFullScaleInput)
{
    auto processor = prepared (48000.0, 1, true, 0.0f);

    // One-sample blocks show the envelope sample by sample.
    auto firstAbove = -1;
    auto loud = constant (480, 1.0f);
    // The level is read before the block at start is processed, so start is also the number of
    // samples the envelope has seen so far.
    processAll (*processor, loud, 1, [&] (int start)
    {
        if (firstAbove < 0 && processor->envelopeLevel.load() > 0.1f)
            firstAbove = start;
    });

    EXPECT_GT (firstAbove, 0);
    EXPECT_LE (firstAbove, 24) << "samples to pass 0.1 (24 samples = 0.5 ms)";
    EXPECT_GE (processor->envelopeLevel.load(), 0.998f);

    // In 1 ms blocks the gate closes on the first block that starts below 0.1.
    auto silentSamples = 0;
    juce::AudioBuffer<float> silence (2, 48);
    juce::MidiBuffer midi;

    // The 3 second limit ends the loop if the gate never closes, so the test fails on the time
    // below instead of hanging.
    while (processor->envelopeLevel.load() > 0.0f && silentSamples < 3 * 48000)
    {
        // Processing is in place, so the buffer holds the last output, which may still carry sound
        // from the car path. Without clearing, it would be fed back as input.
        silence.clear();
        processor->processBlock (silence, midi);
        silentSamples += 48;
    }

    EXPECT_NEAR (silentSamples / 48000.0, 1.83, 0.01);
}

TEST (RenderPipeline, PeaksAreLimitedToOne)
{
    auto processor = prepared();
    // Four times full scale, about 12 dB over. Both published levels must stop at exactly 1.
    auto audio = constant (512, 4.0f);
    processAll (*processor, audio, 512);

    EXPECT_EQ (processor->inputPeak.load(), 1.0f);
    EXPECT_EQ (processor->envelopeLevel.load(), 1.0f);
}

// A NaN, an infinity or a huge sample from upstream, once or for a while:
// the meter counts what is not finite as silence and a huge sample as full
// scale, and the sound comes back within the car's delay and a block. From
// 100 ms after the bad samples on, both are what the same input gives with
// silence in their place (the huge sample rings in the filters, as any
// sample that loud would).
TEST (RenderPipeline, NonFiniteAndHugeSamplesLeaveTheMeterAndTheSoundWorking)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct { const char* what; float value; int length; } cases[] = {
        { "one NaN", nan, 1 }, { "one +infinity", inf, 1 }, { "one -infinity", -inf, 1 },
        { "a tenth of a second of NaN", nan, 4800 }, { "one sample of 1e30", 1.0e30f, 1 },
    };

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.what);
        // 4800 samples are 100 ms. For a single bad sample recovered is 48000 + 1 + 4800 = 52801,
        // so the first block compared starts at 53248, the next multiple of 512.
        const auto start = 48000, recovered = start + bad.length + 4800;
        auto input = noise (512 * 200, 0.5f), clean = input;
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + bad.length; ++i)
            {
                input.setSample (c, i, bad.value);
                clean.setSample (c, i, 0.0f);
            }

        auto processor = prepared (48000.0, 512, true, 0.0f), reference = prepared (48000.0, 512, true, 0.0f);
        juce::MidiBuffer midi;

        for (int block = 0; block < input.getNumSamples(); block += 512)
        {
            // These buffers refer to the samples of input and clean without copying, so both are
            // overwritten block by block. The bad samples start inside a block: 48000 is 384
            // samples into the one at 47616.
            juce::AudioBuffer<float> a (input.getArrayOfWritePointers(), 2, block, 512), b (clean.getArrayOfWritePointers(), 2, block, 512);
            processor->processBlock (a, midi);
            reference->processBlock (b, midi);

            const auto envelope = processor->envelopeLevel.load(), peak = processor->inputPeak.load();
            // Checked on every block, the bad ones included. Any comparison with NaN is false, so
            // a NaN level fails here too.
            ASSERT_TRUE (envelope >= 0.0f && envelope <= 1.0f && peak >= 0.0f && peak <= 1.0f)
                << "the published levels " << envelope << " and " << peak << " at sample " << block;

            if (block < recovered)
                continue;

            ASSERT_NEAR (envelope, reference->envelopeLevel.load(), 0.01f) << "the meter at sample " << block;
            ASSERT_EQ (peak, reference->inputPeak.load()) << "the peak at sample " << block;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (a.getSample (c, i))) << "channel " << c << ", sample " << block + i;
                    if (! std::isfinite (bad.value))
                        ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-3f) << "channel " << c << ", sample " << block + i;
                }
        }
    }
}

// A host that processes before it prepares, or hands over a buffer without
// the layout's two channels, gets silence, and the levels say so.
TEST (RenderPipeline, ABlockBeforeAnyPrepareOrWithoutTwoChannelsIsSilent)
{
    juce::MidiBuffer midi;
    {
        MVProcessor processor;
        // The block must hold sound beforehand; otherwise a processor that left it untouched would
        // pass as silent.
        auto block = noise (512);
        processor.processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f) << "before any prepare";
    }

    for (const auto channels : { 0, 1 })
    {
        // Prepared this time, so that the channel count is the only reason for silence.
        auto processor = prepared();
        juce::AudioBuffer<float> block (channels, 512);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 512);
        processor->processBlock (block, midi);
        EXPECT_EQ (block.getNumChannels() == 0 ? 0.0f : block.getMagnitude (0, 512), 0.0f) << channels << " channels";
        // Neither level goes below 0, so a sum of 0 means both are 0.
        EXPECT_EQ (processor->inputPeak.load() + processor->envelopeLevel.load(), 0.0f) << channels << " channels";
    }
}

TEST (RenderPipeline, EmptyBlockClearsTheLevelsAndKeepsTheNewTarget)
{
    auto processor = prepared (48000.0, 512, true, 0.0f);
    auto loud = constant (512, 1.0f);
    processAll (*processor, loud, 512);
    // Makes sure there is a peak to clear; without it the zero checked below would prove nothing.
    ASSERT_GT (processor->inputPeak.load(), 0.0f);

    // Both changes are first seen by a block with no samples. It can't move a ramp forward, but it
    // must not lose the new targets either.
    setParameter (*processor, "level", -6.0f);
    setParameter (*processor, "enabled", 0.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_EQ (processor->envelopeLevel.load(), 0.0f);

    // Past the ramps the output is the plain input at the new level.
    auto after = constant (600, 1.0f);
    // One block of 600 samples, longer than the 512 prepared for and longer than the 479-sample
    // ramp, so the last sample is past it.
    processAll (*processor, after, 600);
    EXPECT_EQ (after.getSample (1, 599), minus6);
}

TEST (RenderPipeline, PrepareStartsCleanAtTheSetLevel)
{
    auto processor = prepared (48000.0, 512, true, 0.0f);
    auto first = noise (4096);
    processAll (*processor, first, 512);

    setParameter (*processor, "level", -6.0f);
    // The level has just changed and the filters still hold the noise. Preparing again must drop
    // both, so that no ramp from 0 dB and no old sound reaches the next block.
    processor->prepareToPlay (44100.0, 512);

    // Starts at the new rate and level, with no past. Equality from the first sample on shows that
    // the reused processor keeps nothing from its first run.
    auto fresh = prepared (44100.0, 512, true, -6.0f);
    const auto input = noise (4096, 0.5f, 7);
    auto a = input, b = input;
    processAll (*processor, a, 512);
    processAll (*fresh, b, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

namespace
{
// A sound card that opened at a given rate and buffer size; the test calls
// the player as the card's thread would.
struct StandInDevice : juce::AudioIODevice
{
    StandInDevice (double rateIn, int bufferIn) : AudioIODevice ("stand-in", "test"), rate (rateIn), buffer (bufferIn) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { buffer }; }
    int getDefaultBufferSize() override { return buffer; }
    // An empty string is JUCE's way of saying that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // Does nothing, so no audio thread exists and the callbacks come only from the test.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return buffer; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // A bit mask: 3 sets bits 0 and 1, so both channels are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double rate;
    int buffer;
};
} // namespace

// The standalone app's player hands the processor whatever a sound card
// delivers; a callback longer than the card's buffer sounds as the same
// samples in buffers of its size.
TEST (RenderPipeline, APlayersCallbackLongerThanPreparedSoundsAsInPreparedBlocks)
{
    // The loop variable hides the helper of the same name, which is why the call below is
    // qualified with its namespace.
    for (const auto prepared : { 32, 512 })
        for (const auto longer : { prepared + 1, prepared + 8, prepared + 16, 2 * prepared, 4 * prepared + 3, 65536 })
        {
            SCOPED_TRACE ("prepared for " + std::to_string (prepared) + ", a callback of " + std::to_string (longer));
            // Room for one prepared block, the long callback and two more blocks. For 32 and 33
            // that is 129 samples, delivered as 32, 33, 32 and 32. The blocks after the long one
            // show whether the state it left behind is right as well.
            const auto input = noise (longer + 3 * prepared, 0.7f);

            auto expected = input;
            processAll (*testsignals::prepared (48000.0, prepared), expected, prepared);

            MVProcessor processor;
            juce::AudioProcessorPlayer player;
            StandInDevice device (48000.0, prepared);
            player.setProcessor (&processor);
            // Here the player reads the rate and buffer size from the device and prepares the
            // processor with them, so this must come after setProcessor and before the first
            // callback.
            player.audioDeviceAboutToStart (&device);

            auto output = input;
            for (int start = 0, index = 0; start < output.getNumSamples(); ++index)
            {
                // Only the second callback is the long one, so it meets a processor that is
                // already running.
                const auto n = juce::jmin (index == 1 ? longer : prepared, output.getNumSamples() - start);
                const float* in[] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
                float* out[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
                player.audioDeviceIOCallbackWithContext (in, 2, out, 2, n, {});
                start += n;
            }

            player.audioDeviceStopped();
            player.setProcessor (nullptr);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
        }
}
