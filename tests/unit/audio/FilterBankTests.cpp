/*
 * Renders test signals through the filter bank in blocks and checks the output against several
 * references: spot gains, a separately worked out table, double-precision designs computed here,
 * and renders made at other block sizes, on other instruction sets or after a second prepare.
 * Responses are read from channel 1, because channel 0 also passes through a short delay. A
 * renderer must be prepared before audio goes in, and its filter and delay states carry over from
 * block to block, so a response is measured on one that was prepared just before.
 */
#include "audio/MVRenderer.h"
#include "audio/BiquadCascade.h"
#include "CarResponseTable.h"
#include "EveryInstructionSet.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
// Serves both as the size given to prepare and as the size renderThrough cuts audio into, so the
// two must stay equal. A test that needs another size has to call inBlocks itself.
constexpr int blockSize = 512;

// Takes the audio by value, so the caller's input stays intact for comparison. Nothing is reset
// here: a second call on the same renderer goes on from the states the first one left.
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

    // About a quarter of a second, rounded down to whole cycles: 945 Hz at 48 kHz gives 236 cycles
    // in 11987 samples. Over whole cycles the sine's mirror term at the negative frequency sums to
    // nearly nothing; a part cycle would leak into the result, most of all at low frequencies.
    const auto cycles = juce::jmax (1, (int) (0.25 * frequency));
    const auto window = (int) std::round (cycles * sampleRate / frequency);
    std::complex<double> sum;

    for (int i = length - window; i < length; ++i)
        sum += (double) out.getSample (channel, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

    // A sine of amplitude A sums to A * window / 2, hence the factor of two. Dividing by 0.5 turns
    // the amplitude into a gain, which holds only for an input sine of that amplitude.
    return juce::Decibels::gainToDecibels (2.0 * std::abs (sum) / window / 0.5);
}

// Frequency of the deepest point of the response, from the impulse response.
double deepestFrequency (MVRenderer& renderer, double sampleRate)
{
    // The renderer must come in at rest, since the tail of earlier audio would add to the impulse
    // response. One second is long enough for the bank to ring out.
    juce::AudioBuffer<float> impulse (2, (int) sampleRate);
    impulse.clear();
    impulse.setSample (1, 0, 1.0f);
    const auto h = renderThrough (renderer, impulse);

    auto deepest = 0.0, lowestDb = 1000.0;

    // Steps of 1/96 octave are about 2.3 Hz apart near 320 Hz, well inside the 12 Hz the callers
    // allow. The sum below works at any frequency, so the steps need not fall on the bins of a
    // transform.
    for (auto f = 100.0; f < 2000.0; f *= std::pow (2.0, 1.0 / 96.0))
    {
        std::complex<double> sum;

        for (int i = 0; i < h.getNumSamples(); ++i)
            sum += (double) h.getSample (1, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / sampleRate);

        const auto db = juce::Decibels::gainToDecibels (std::abs (sum));

        if (db < lowestDb)
            std::tie (deepest, lowestDb) = std::make_tuple (f, db);
    }

    return deepest;
}
} // namespace

TEST (FilterBank, MatchesTheCarResponseAt48k)
{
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

    // Three seconds let the step at the start die away; just the last 0.1 s is measured, against a
    // limit of 0.5 * 0.001 = 0.0005.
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
        // Noise at the first rate leaves the filter states and the delay line full, so anything
        // the second prepare failed to clear or resize would show in the comparison.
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

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << i;

    EXPECT_NEAR (measuredGainDb (314.0, 96000.0, 1), -15.7, 0.3);
    // A newly made renderer, because the impulse must not meet the tail of the noise. The
    // temporary lives until the whole expression is done, so the reference passed on stays valid.
    EXPECT_NEAR (deepestFrequency (*reprepared(), 96000.0), 320.0, 12.0);
}

TEST (FilterBank, DelaysChannelZeroBy173Milliseconds)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    // 0.00173 s at 48 kHz is 83.04 samples: 83 whole ones and a fraction of 0.04.
    const auto delay = 0.00173f * 48000.0f;
    EXPECT_FLOAT_EQ (renderer.getDelayInSamples(), delay);

    auto input = testsignals::noise (4096);
    // With the same input on both channels, channel 1's output is the undelayed reference for
    // channel 0.
    input.copyFrom (0, 0, input, 1, 0, input.getNumSamples());
    const auto out = renderThrough (renderer, input);

    const auto whole = (int) delay;
    const auto fraction = delay - (float) whole;
    // Floats near 83 lie about 7.6e-6 apart, so the fraction cannot be asked for much more closely
    // than this.
    EXPECT_NEAR (fraction, 0.04f, 1.0e-5f);

    for (int i = 0; i < whole; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;

    // Starts one past the whole delay, because at i = 83 the older neighbour would be sample -1.
    // From there each output is 0.96 of the sample 83 back plus 0.04 of the one 84 back.
    for (int i = whole + 1; i < out.getNumSamples(); ++i)
    {
        const auto a = out.getSample (1, i - whole), b = out.getSample (1, i - whole - 1);
        ASSERT_NEAR (out.getSample (0, i), a + fraction * (b - a), 1.0e-6f) << i;
    }
}

TEST (FilterBank, SilenceDecaysToExactZeros)
{
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    // The burst fills the first 0.1 s, which leaves 8.9 s of silent input before the second that
    // is checked.
    juce::AudioBuffer<float> audio (2, 10 * 48000);
    audio.clear();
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
        const auto out = renderThrough (renderer, testsignals::noise ((int) rate * 2));

        // The bound is about 18 dB over full scale, loose enough for the bank's own boosts, while
        // the output of an unstable stage would keep growing over the two seconds.
        for (int c = 0; c < 2; ++c)
            EXPECT_LT (out.getMagnitude (c, 0, out.getNumSamples()), 8.0f) << rate << " Hz";
    }

    // Where every stage lies below Nyquist the designs are the table's own.
    EXPECT_NEAR (measuredGainDb (314.0, 32000.0, 1), -15.7, 0.3);
}

namespace
{
// The cookbook designs and the cascade in double precision, written out
// independently of the plug-in's code: the exact response to compare with.
struct ExactCarResponse
{
    struct Biquad
    {
        // Normalised so that a0 is 1; a1 and a2 keep their signs from the denominator, so run
        // subtracts them.
        double b0, b1, b2, a1, a2;
    };

    explicit ExactCarResponse (double sampleRate)
    {
        for (const auto& stage : MVRenderer::carResponse)
        {
            // The stage list and designFrequency are the renderer's own, so this class checks the
            // arithmetic of the designs and the filtering. The stage values themselves are checked
            // against carResponseTable.
            const auto f = MVRenderer::designFrequency (stage, sampleRate), q = stage.q;
            // The square root of the linear gain: the peak and shelf formulas reach a * a at their
            // full effect. For +6 dB, a is about 1.41 and the gain about 2. The high-pass does not
            // use it.
            const auto a = std::sqrt (std::pow (10.0, stage.gainDb / 20.0));
            const auto w = juce::MathConstants<double>::twoPi * f / sampleRate;
            const auto cw = std::cos (w), alpha = std::sin (w) / (2.0 * q), beta = std::sin (w) * std::sqrt (a) / q;
            double b0, b1, b2, a0, a1, a2;

            switch (stage.type)
            {
                case MVRenderer::StageType::highPass:
                    b0 = (1.0 + cw) / 2.0, b1 = -(1.0 + cw), b2 = b0, a0 = 1.0 + alpha, a1 = -2.0 * cw, a2 = 1.0 - alpha;
                    break;
                case MVRenderer::StageType::peak:
                    b0 = 1.0 + alpha * a, b1 = -2.0 * cw, b2 = 1.0 - alpha * a, a0 = 1.0 + alpha / a, a1 = -2.0 * cw, a2 = 1.0 - alpha / a;
                    break;
                case MVRenderer::StageType::lowShelf:
                    b0 = a * ((a + 1) - (a - 1) * cw + beta), b1 = 2 * a * ((a - 1) - (a + 1) * cw), b2 = a * ((a + 1) - (a - 1) * cw - beta);
                    a0 = (a + 1) + (a - 1) * cw + beta, a1 = -2 * ((a - 1) + (a + 1) * cw), a2 = (a + 1) + (a - 1) * cw - beta;
                    break;
                case MVRenderer::StageType::highShelf:
                default:
                    b0 = a * ((a + 1) + (a - 1) * cw + beta), b1 = -2 * a * ((a - 1) + (a + 1) * cw), b2 = a * ((a + 1) + (a - 1) * cw - beta);
                    a0 = (a + 1) - (a - 1) * cw + beta, a1 = 2 * ((a - 1) - (a + 1) * cw), a2 = (a + 1) - (a - 1) * cw - beta;
                    break;
            }

            stages.push_back ({ b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 });
        }
    }

    // The rate must be the one the object was built with: the coefficients depend on it, and it is
    // not stored to be checked.
    double magnitudeDb (double frequency, double sampleRate) const
    {
        const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
        std::complex<double> h = 1.0;

        for (const auto& s : stages)
            h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);

        return 20.0 * std::log10 (std::abs (h));
    }

    // Direct form I, one channel.
    std::vector<double> run (const float* input, int numSamples) const
    {
        // Filtered in place, stage after stage, so one stage's output is the next one's input. The
        // histories start at zero, as in a renderer just prepared, and channel 0's delay is left
        // to the caller.
        std::vector<double> x (input, input + numSamples);

        for (const auto& s : stages)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

            for (auto& v : x)
            {
                const auto y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                // The order matters: x2 and y2 take the old values before x1 and y1 are replaced,
                // and v is overwritten last, once x1 has kept the input.
                x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
            }
        }

        return x;
    }

    std::vector<Biquad> stages;
};

const double everyRate[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
} // namespace

namespace
{
// The largest difference, in dB, between the independent table and the
// response of a stereo process whose channel 1 (the undelayed one) is given
// an impulse, measured from the first 32,768 samples of its output.
template <typename Process>
double largestDepartureFromTheTable (Process&& process)
{
    juce::AudioBuffer<float> h (2, 32768);
    h.clear();
    h.setSample (1, 0, 1.0f);
    process (h);

    auto largest = 0.0;
    for (const auto& point : carResponseTable)
    {
        // Multiplying by a fixed rotation per sample gives the same sum as a fresh sine and cosine
        // each time, at far less cost; double precision keeps the drift over 32,768 steps
        // negligible.
        const auto rotation = std::polar (1.0, -juce::MathConstants<double>::twoPi * point.frequency / carResponseRate);
        std::complex<double> phasor = 1.0, sum;
        for (int i = 0; i < h.getNumSamples(); ++i, phasor *= rotation)
            sum += (double) h.getSample (1, i) * phasor;
        largest = std::max (largest, std::abs (20.0 * std::log10 (std::abs (sum)) - point.magnitudeDb));
    }
    return largest;
}
} // namespace

// The car as measured, not as the code says: the renderer's response at
// 48 kHz within 0.01 dB of a table worked out apart from the plug-in's code.
TEST (FilterBank, ResponseIsTheIndependentTableWithinAHundredthOfADb)
{
    MVRenderer renderer;
    renderer.prepare (carResponseRate, blockSize);
    EXPECT_LT (largestDepartureFromTheTable ([&] (juce::AudioBuffer<float>& h) { h = renderThrough (renderer, h); }), 0.01);
}

// The table tells a car off by a little: any one stage's gain 0.1 dB off,
// its frequency 1 % off or its Q 2 % off, each way, departs from it.
TEST (FilterBank, TheTableTellsEveryStageOffByALittle)
{
    // Frequency and Q are factors, where 1.0 means no change; the gain is added in dB, where 0.0
    // means no change.
    const struct { const char* what; double frequency, q, gainDb; } changes[] = {
        { "gain +0.1 dB", 1.0, 1.0, 0.1 }, { "gain -0.1 dB", 1.0, 1.0, -0.1 },
        { "frequency +1 %", 1.01, 1.0, 0.0 }, { "frequency -1 %", 0.99, 1.0, 0.0 },
        { "Q +2 %", 1.0, 1.02, 0.0 }, { "Q -2 %", 1.0, 0.98, 0.0 },
    };

    for (int stage = 0; stage < MVRenderer::numStages; ++stage)
        for (const auto& change : changes)
        {
            auto stages = MVRenderer::carResponse;
            auto& changed = stages[(size_t) stage];
            // The high-pass design ignores gain, so this change would leave the response on the
            // table and fail the expectation below.
            if (changed.type == MVRenderer::StageType::highPass && change.gainDb != 0.0)
                continue; // it has no gain

            changed.frequency *= change.frequency;
            changed.q *= change.q;
            changed.gainDb += change.gainDb;

            // A new cascade for each change starts from rest. It is driven directly, as the
            // renderer takes no other stage list.
            BiquadCascade cascade;
            for (int i = 0; i < MVRenderer::numStages; ++i)
                cascade.setCoefficients (i, MVRenderer::design (stages[(size_t) i], carResponseRate));

            // The same 0.01 dB that the renderer must stay within: together the two tests show
            // that the limit is tight enough to notice such a change.
            EXPECT_GT (largestDepartureFromTheTable ([&] (juce::AudioBuffer<float>& h)
                       { cascade.process (h.getArrayOfReadPointers(), h.getArrayOfWritePointers(), h.getNumSamples()); }),
                       0.01)
                << "stage " << stage + 1 << ", " << change.what;
        }
}

TEST (FilterBank, MagnitudeIsTheExactDesignAtEveryRate)
{
    for (const auto rate : everyRate)
    {
        const ExactCarResponse exact (rate);

        MVRenderer renderer;
        renderer.prepare (rate, blockSize);
        juce::AudioBuffer<float> impulse (2, (int) rate);
        impulse.clear();
        impulse.setSample (1, 0, 1.0f);
        const auto h = renderThrough (renderer, impulse);

        // Sixth-octave steps up to 20 kHz, or to 0.45 of the rate where that is lower: 19,845 Hz
        // at 44.1 kHz. This keeps the comparison clear of Nyquist.
        for (auto f = 20.0; f <= juce::jmin (20000.0, 0.45 * rate); f *= std::pow (2.0, 1.0 / 6.0))
        {
            const auto rotation = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / rate);
            std::complex<double> phasor = 1.0, sum;

            for (int i = 0; i < h.getNumSamples(); ++i, phasor *= rotation)
                sum += (double) h.getSample (1, i) * phasor;

            EXPECT_NEAR (20.0 * std::log10 (std::abs (sum)), exact.magnitudeDb (f, rate), 0.02) << rate << " Hz rate, " << f << " Hz";
        }
    }
}

TEST (FilterBank, NoiseErrorIsBelow100DbOnEveryPathAndRate)
{
    onEveryInstructionSet ([]
    {
        for (const auto rate : everyRate)
        {
            const auto input = testsignals::noise ((int) rate);
            MVRenderer renderer;
            renderer.prepare (rate, blockSize);
            const auto out = renderThrough (renderer, input);

            const auto d = renderer.getDelayInSamples();
            const auto whole = (int) d;
            const auto fraction = d - (float) whole;
            // Applies the renderer's delay to the exact output by linear interpolation. Indices
            // before the start read as zero, like a delay line that is still empty.
            const auto delayed = [&] (const std::vector<double>& y, int i)
            {
                const auto a = i - whole >= 0 ? y[(size_t) (i - whole)] : 0.0;
                const auto b = i - whole - 1 >= 0 ? y[(size_t) (i - whole - 1)] : 0.0;
                return a + fraction * (b - a);
            };

            const ExactCarResponse exact (rate);
            double signal = 0, error = 0;

            for (int c = 0; c < 2; ++c)
            {
                const auto y = exact.run (input.getReadPointer (c), input.getNumSamples());

                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const auto expected = c == 0 ? delayed (y, i) : y[(size_t) i];
                    signal += expected * expected;
                    error += juce::square (out.getSample (c, i) - expected);
                }
            }

            // Error power over signal power, both summed over the two channels; -100 dB is an
            // error of about 1/100,000 of the signal's level.
            EXPECT_LT (10.0 * std::log10 (error / signal), -100.0) << rate << " Hz";
        }
    });
}

TEST (FilterBank, SilenceGivesExactSilenceOnEveryPath)
{
    onEveryInstructionSet ([]
    {
        for (const auto rate : { 44100.0, 192000.0 })
        {
            MVRenderer renderer;
            renderer.prepare (rate, blockSize);
            auto audio = testsignals::noise ((int) (4 * rate), 1.0f);
            // Keeps 0.1 s of noise and silences the rest, so the tail has 2.9 s to reach exact
            // zeros before the last second is checked.
            for (int c = 0; c < 2; ++c)
                audio.clear (c, (int) (0.1 * rate), audio.getNumSamples() - (int) (0.1 * rate));

            const auto out = renderThrough (renderer, audio);

            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (out.getMagnitude (c, out.getNumSamples() - (int) rate, (int) rate), 0.0f) << rate << " Hz";
        }
    });
}

TEST (FilterBank, EveryPathGivesTheSameOutputInAnyBlocks)
{
    const auto input = testsignals::noise (20000);
    // The reference is rendered before the loop below selects any instruction set, in blocks of
    // 512.
    MVRenderer best;
    best.prepare (96000.0, blockSize);
    const auto expected = renderThrough (best, input);

    onEveryInstructionSet ([&]
    {
        // A single sample, sizes on both sides of 16, and one larger than blockSize; states must
        // carry over block edges wherever these fall.
        for (const auto size : { 1, 15, 16, 17, 64, 1000 })
        {
            MVRenderer renderer;
            // Prepared for the size under test, since 1000 is more than blockSize. For the same
            // reason renderThrough, which cuts at 512, is not used here.
            renderer.prepare (96000.0, size);
            auto out = input;
            testsignals::inBlocks (out, size, [&] (juce::AudioBuffer<float>& block) { renderer.process (block); });

            // A small tolerance instead of equality, because kernels for different instruction
            // sets may round differently.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1.0e-6f) << "block " << size << ", channel " << c << ", sample " << i;
        }
    });
}
