// processBlock at 48 kHz stereo, power on and off, small and usual blocks.
// Reports nanoseconds per stereo frame and the real-time factor (seconds of
// audio processed per second of CPU).

#include "audio/MVProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

void processBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto enabled = state.range (1) != 0;

    MVProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.parameters.getParameter ("enabled")->setValue (enabled ? 1.0f : 0.0f);
    processor.parameters.getParameter ("level")->setValue (0.375f); // -6 dB, so the gain stage does work
    processor.prepareToPlay (sampleRate, blockSize);

    // Fresh noise is copied in for every block (a copy costs about 1% of a
    // block), so the filters never settle into silence.
    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns/frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlock)->ArgNames ({ "block", "power" })->ArgsProduct ({ { 64, 512 }, { 1, 0 } })->Unit (benchmark::kMicrosecond);

