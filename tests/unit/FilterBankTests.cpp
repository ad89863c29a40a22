/*
 * Tests MVRenderer purely by its audio: tones, impulses, noise, a constant and silence go in, and
 * gain, deepest frequency, delay and decay are measured from what comes out. Gains come from
 * correlating the output with a complex exponential, which works at any frequency. The frequency
 * measurements read channel 1, because channel 0 is delayed. A renderer must be prepared before it
 * processes, and it carries its state from one buffer to the next.
 */
#include "MVRenderer.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
constexpr int blockSize = 512;

// The audio is taken by value, so the caller's input stays intact and can be sent through a second
// renderer.
juce::AudioBuffer<float> renderThrough (MVRenderer& renderer, juce::AudioBuffer<float> audio)
{
    testsignals::inBlocks (audio, blockSize, [&] (juce::AudioBuffer<float>& block) { renderer.process (block); });
    return audio;
}

// Steady-state gain of a sine through the bank, from the last whole cycles
// of two seconds of tone (the slowest stage has settled long before).
double measuredGainDb (double frequency, double sampleRate, int channel)
{
    MVRenderer renderer;
    renderer.prepare (sampleRate, blockSize);

    const auto length = (int) (2.0 * sampleRate);
    const auto out = renderThrough (renderer, testsignals::sine (frequency, sampleRate, length));

    // Whole cycles filling about a quarter of a second, and at least one. 20 Hz at 48 kHz gives 5
    // cycles and 12000 samples. A partial cycle would let the tone's mirror at negative frequency
    // leak into the sum.
    const auto cycles = juce::jmax (1, (int) (0.25 * frequency));
    const auto window = (int) std::round (cycles * sampleRate / frequency);
    std::complex<double> sum;

    for (int i = length - window; i < length; ++i)
        sum += (double) out.getSample (channel, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

    // Twice the magnitude over the window length is the tone's amplitude; 0.5 is the amplitude
    // testsignals::sine uses by default, so the quotient is the gain.
    return juce::Decibels::gainToDecibels (2.0 * std::abs (sum) / window / 0.5);
}

// Frequency of the deepest point of the response, from the impulse response.
double deepestFrequency (MVRenderer& renderer, double sampleRate)
{
    juce::AudioBuffer<float> impulse (2, (int) sampleRate);
    impulse.clear();
    // Only channel 1 gets the impulse, as only its response is read.
    impulse.setSample (1, 0, 1.0f);
    const auto h = renderThrough (renderer, impulse);

    auto deepest = 0.0, lowestDb = 1000.0;

    // Steps of 1/96 octave are about 0.7 %, or 2.3 Hz near 320 Hz, which is fine enough for the 12
    // Hz tolerance of the tests.
    for (auto f = 100.0; f < 2000.0; f *= std::pow (2.0, 1.0 / 96.0))
    {
        std::complex<double> sum;

        for (int i = 0; i < h.getNumSamples(); ++i)
            sum += (double) h.getSample (1, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / sampleRate);

        // A unit impulse needs no scaling: the magnitude of the sum is the gain itself.
        const auto db = juce::Decibels::gainToDecibels (std::abs (sum));

        if (db < lowestDb)
            std::tie (deepest, lowestDb) = std::make_tuple (f, db);
    }

    return deepest;
}
} // namespace

TEST (FilterBank, MatchesTheCarResponseAt48k)
{
    // Pairs of frequency in Hz and gain in dB.
    const std::pair<double, double> expected[] = { { 20, -10.4 }, { 80, 3.8 }, { 125, -1.8 }, { 314, -15.7 }, { 945, -14.0 },
                                                   { 1250, -0.4 }, { 8800, -8.3 }, { 12500, 3.3 }, { 16000, 8.0 } };

    for (auto [frequency, db] : expected)
        EXPECT_NEAR (measuredGainDb (frequency, 48000.0, 1), db, 0.2) << frequency << " Hz";
}

TEST (FilterBank, DeepestPointIsNear320Hz)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);
    EXPECT_NEAR (deepestFrequency (renderer, 48000.0), 320.0, 12.0);
}

TEST (FilterBank, RemovesDC)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    // Three seconds let the high-pass settle; only the last tenth of a second is judged.
    juce::AudioBuffer<float> dc (2, 3 * 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.5f, dc.getNumSamples());

    const auto out = renderThrough (renderer, dc);

    // Single-precision rounding in the 26 Hz high-pass leaves a residue far
    // below audibility; an unfiltered offset would be within a few dB of 0.5.
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (out.getMagnitude (c, dc.getNumSamples() - 4800, 4800), 0.5f * juce::Decibels::decibelsToGain (-60.0f));
}

TEST (FilterBank, RepreparingAtAnotherRateRedesigns)
{
    const auto input = testsignals::noise (20000);

    const auto reprepared = [&]
    {
        // Noise at the first rate leaves the filters and the delay line full, so anything the
        // second prepare failed to reset would show in the output.
        auto renderer = std::make_unique<MVRenderer>();
        renderer->prepare (44100.0, blockSize);
        renderThrough (*renderer, input);
        renderer->prepare (96000.0, blockSize);
        return renderer;
    };

    MVRenderer fresh;
    fresh.prepare (96000.0, blockSize);

    // Same design, cleared states and a new delay line: the very same output.
    const auto a = renderThrough (*reprepared(), input);
    const auto b = renderThrough (fresh, input);

    // Compared for equality, not closeness: leftover state of any size must fail.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;

    // The response has to stay at the same frequencies in Hz although the sample rate has doubled
    // from 48 kHz.
    EXPECT_NEAR (measuredGainDb (314.0, 96000.0, 1), -15.7, 0.3);
    EXPECT_NEAR (deepestFrequency (*reprepared(), 96000.0), 320.0, 12.0);
}

TEST (FilterBank, DelaysChannelZeroBy173Milliseconds)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    // 1.73 ms at 48 kHz is 83.04 samples, so whole is 83 and fraction about 0.04.
    const auto delay = 0.00173f * 48000.0f;
    EXPECT_FLOAT_EQ (renderer.getDelayInSamples(), delay);

    auto input = testsignals::noise (4096);
    // With the same input in both channels, the undelayed channel 1 serves as the reference for
    // channel 0.
    input.copyFrom (0, 0, input, 1, 0, input.getNumSamples());
    const auto out = renderThrough (renderer, input);

    const auto whole = (int) delay;
    const auto fraction = delay - (float) whole;
    // Floats near 83 are about 7.6e-6 apart, so the subtraction cannot give 0.04 exactly.
    EXPECT_NEAR (fraction, 0.04f, 1.0e-5f);

    for (int i = 0; i < whole; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;

    // Starts at 84, the first index where both neighbours exist in channel 1: sample 83 would need
    // the one at -1.
    for (int i = whole + 1; i < out.getNumSamples(); ++i)
    {
        const auto a = out.getSample (1, i - whole), b = out.getSample (1, i - whole - 1);
        // Linear interpolation between the two neighbours: 0.96 of the newer sample plus 0.04 of
        // the older one.
        ASSERT_NEAR (out.getSample (0, i), a + fraction * (b - a), 1.0e-6f) << i;
    }
}

TEST (FilterBank, SilenceDecaysToExactZeros)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, 10 * 48000);
    audio.clear();
    // A full-scale burst of a tenth of a second, followed by 8.9 seconds of silence before the
    // judged last second begins.
    const auto burst = testsignals::noise (4800, 1.0f);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, burst, c, 0, burst.getNumSamples());

    const auto out = renderThrough (renderer, audio);

    // The last second is exactly silent: no denormal tail remains.
    for (int c = 0; c < 2; ++c)
        for (int i = out.getNumSamples() - 48000; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
}

TEST (FilterBank, StaysStableWhereStagesLieAboveNyquist)
{
    // At these rates one or more stages' frequencies exceed half the rate.
    for (const auto rate : { 8000.0, 16000.0, 22050.0, 24000.0 })
    {
        MVRenderer renderer;
        renderer.prepare (rate, blockSize);
        // Two seconds of noise give an unstable stage time to grow.
        const auto out = renderThrough (renderer, testsignals::noise ((int) rate * 2));

        // A loose bound, 16 times the noise's peak of 0.5. It is there to catch runaway output,
        // not to check the response.
        for (int c = 0; c < 2; ++c)
            EXPECT_LT (out.getMagnitude (c, 0, out.getNumSamples()), 8.0f) << rate << " Hz";
    }

    // Where every stage lies below Nyquist the designs are the table's own.
    EXPECT_NEAR (measuredGainDb (314.0, 32000.0, 1), -15.7, 0.3);
}
