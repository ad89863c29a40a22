#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace testsignals;

namespace
{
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

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (input.getReadPointer (c), output.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);

    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_GT (processor->envelopeLevel.load(), 0.1f);
}

TEST (RenderPipeline, PowerOffAppliesOnlyTheLevel)
{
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

    MVRenderer reference;
    reference.prepare (48000.0, 512);
    auto expected = input;
    inBlocks (expected, 512, [&] (juce::AudioBuffer<float>& block) { reference.process (block); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i));

    EXPECT_NEAR (processor->inputPeak.load(), input.getMagnitude (input.getNumSamples() - 512, 512), 0.0f);
}

TEST (RenderPipeline, LevelStepRampsOver479Samples)
{
    auto processor = prepared (48000.0, 256, false, 0.0f);
    auto audio = constant (2048, 1.0f);
    processAll (*processor, audio, 256, [&] (int start) { if (start == 256) setParameter (*processor, "level", -6.0f); });

    const auto gains = gainsOf (audio);
    const auto step = (minus6 - 1.0f) / 479.0f;

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (gains[(size_t) i], 1.0f);

    for (int k = 0; k < 478; ++k)
        ASSERT_NEAR (gains[(size_t) (256 + k)], 1.0f + (float) (k + 1) * step, 1e-5f) << k;

    EXPECT_GT (gains[256 + 477], minus6);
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
        if (start == 300) setParameter (*processor, "level", 6.0f);
    });

    const auto gains = gainsOf (audio);
    const auto target = juce::Decibels::decibelsToGain (6.0f);
    const auto from = gains[299];
    EXPECT_LT (from, 1.0f);
    EXPECT_GT (from, minus6);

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

    while (processor->envelopeLevel.load() > 0.0f && silentSamples < 3 * 48000)
    {
        silence.clear();
        processor->processBlock (silence, midi);
        silentSamples += 48;
    }

    EXPECT_NEAR (silentSamples / 48000.0, 1.83, 0.01);
}

TEST (RenderPipeline, PeaksAreLimitedToOne)
{
    auto processor = prepared();
    auto audio = constant (512, 4.0f);
    processAll (*processor, audio, 512);

    EXPECT_EQ (processor->inputPeak.load(), 1.0f);
    EXPECT_EQ (processor->envelopeLevel.load(), 1.0f);
}

TEST (RenderPipeline, EmptyBlockClearsTheLevelsAndKeepsTheNewTarget)
{
    auto processor = prepared (48000.0, 512, true, 0.0f);
    auto loud = constant (512, 1.0f);
    processAll (*processor, loud, 512);
    ASSERT_GT (processor->inputPeak.load(), 0.0f);

    setParameter (*processor, "level", -6.0f);
    setParameter (*processor, "enabled", 0.0f);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_EQ (processor->envelopeLevel.load(), 0.0f);

    // Past the ramps the output is the plain input at the new level.
    auto after = constant (600, 1.0f);
    processAll (*processor, after, 600);
    EXPECT_EQ (after.getSample (1, 599), minus6);
}

TEST (RenderPipeline, PrepareStartsCleanAtTheSetLevel)
{
    auto processor = prepared (48000.0, 512, true, 0.0f);
    auto first = noise (4096);
    processAll (*processor, first, 512);

    setParameter (*processor, "level", -6.0f);
    processor->prepareToPlay (44100.0, 512);

    auto fresh = prepared (44100.0, 512, true, -6.0f);
    const auto input = noise (4096, 0.5f, 7);
    auto a = input, b = input;
    processAll (*processor, a, 512);
    processAll (*fresh, b, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}
