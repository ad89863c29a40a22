// Switching the car response in and out while music plays: no clicks, however
// the switch arrives, and exact paths once the fade is over.

#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace testsignals;

namespace
{
constexpr double rate = 48000.0;
constexpr int settle = 24000;              // the car path has settled by then
constexpr int fadeLength = 479;            // 10 ms at 48 kHz
constexpr int watched = (int) (0.05 * rate); // how long after a switch clicks are looked for
constexpr int never = std::numeric_limits<int>::max() / 2;

enum class Way { parameter, stateRestore, hostBypass };

const char* nameOf (Way way)
{
    switch (way)
    {
        case Way::parameter:    return "parameter";
        case Way::stateRestore: return "state restore";
        case Way::hostBypass:   break;
    }
    return "host bypass";
}

juce::MemoryBlock stateWithPower (bool on)
{
    MVProcessor source;
    setParameter (source, "enabled", on ? 1.0f : 0.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// Plays the sine in blocks; from the block that holds sample switchAt on,
// the car path is in when `on`, arriving the given way. Returns the output.
juce::AudioBuffer<float> play (double frequency, int blockSize, Way way, bool startOn, int switchAt, int length)
{
    auto processor = prepared (rate, blockSize, way == Way::hostBypass || startOn);
    auto audio = sine (frequency, rate, length, 0.5f);
    const auto on = ! startOn;
    const auto states = std::make_pair (stateWithPower (false), stateWithPower (true));
    auto bypassed = way == Way::hostBypass && ! startOn;

    juce::MidiBuffer midi;
    inBlocks (audio, blockSize, [&] (juce::AudioBuffer<float>& block)
    {
        if (bypassed)
            processor->processBlockBypassed (block, midi);
        else
            processor->processBlock (block, midi);
    },
    [&] (int start)
    {
        if (start + blockSize <= switchAt)
            return;

        switch (way)
        {
            case Way::parameter:    setParameter (*processor, "enabled", on ? 1.0f : 0.0f); break;
            case Way::stateRestore:
            {
                const auto& state = on ? states.second : states.first;
                processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case Way::hostBypass:   bypassed = ! on; break;
        }
    });

    return audio;
}

float largestStep (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    auto largest = 0.0f;
    for (int i = juce::jmax (1, from); i < to; ++i)
        largest = juce::jmax (largest, std::abs (audio.getSample (channel, i) - audio.getSample (channel, i - 1)));
    return largest;
}
} // namespace

TEST (PowerSwitch, FadesWithoutClicksAndEndsOnExactPaths)
{
    const auto length = settle + 3 * 1024 + watched;

    for (const auto frequency : { 50.0, 100.0, 1000.0 })
    {
        // The paths' own steady steps, and their exact outputs.
        const auto carOnly = play (frequency, 512, Way::parameter, true, never, length);
        const auto plainOnly = sine (frequency, rate, length, 0.5f);

        for (const auto blockSize : { 1, 64, 512 })
            for (const auto way : { Way::parameter, Way::stateRestore, Way::hostBypass })
                for (const auto startOn : { true, false })
                    for (const auto offset : { 0, 333, 1021 })
                    {
                        // The switch lands at the start of the block that holds this sample.
                        const auto requested = settle + offset;
                        const auto switchAt = requested / blockSize * blockSize;
                        const auto out = play (frequency, blockSize, way, startOn, requested, length);
                        const auto endsOn = ! startOn;

                        for (int c = 0; c < 2; ++c)
                        {
                            SCOPED_TRACE (testing::Message() << frequency << " Hz, block " << blockSize << ", " << nameOf (way)
                                                             << (startOn ? ", switched off" : ", switched on")
                                                             << " at " << switchAt << ", channel " << c);

                            const auto steady = juce::jmax (largestStep (carOnly, c, settle, length),
                                                            largestStep (plainOnly, c, settle, length));
                            EXPECT_LE (largestStep (out, c, switchAt - 1, switchAt + watched), 2.0f * steady);

                            // Before the switch and once the fade is over, the output is one path exactly.
                            const auto& before = startOn ? carOnly : plainOnly;
                            const auto& after = endsOn ? carOnly : plainOnly;

                            for (int i = settle - 100; i < switchAt; ++i)
                                ASSERT_EQ (out.getSample (c, i), before.getSample (c, i)) << "sample " << i;
                            for (int i = switchAt + fadeLength; i < length; ++i)
                                ASSERT_EQ (out.getSample (c, i), after.getSample (c, i)) << "sample " << i;
                        }
                    }
    }
}

TEST (PowerSwitch, PlainPathKeepsTheLevelAndTheEditorsValues)
{
    auto processor = prepared (rate, 256, true, -6.0f);
    auto audio = noise (4096, 0.8f);
    const auto input = audio;
    processAll (*processor, audio, 256, [&] (int start) { if (start == 1024) setParameter (*processor, "enabled", 0.0f); });

    // Once the fade is over: the input times the level, and no peak for the editor.
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 1024 + fadeLength; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), input.getSample (c, i) * gain) << i;

    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_GT (processor->envelopeLevel.load(), 0.1f);
}
