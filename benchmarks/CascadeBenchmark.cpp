// The car response alone on every instruction set this machine has, so the
// paths that other processors will take can be compared here.

#include "audio/BiquadCascade.h"
#include "audio/MVRenderer.h"
#include "audio/VectorTargets.h"

#include <benchmark/benchmark.h>

namespace
{
// Times one target at one block size. The renderer is prepared only after the target is chosen,
// and both channels get noise from a fixed seed, so each target filters the same samples.
void cascade (benchmark::State& state, std::int64_t target, int blockSize)
{
    vectortargets::use (target);
    MVRenderer renderer;
    renderer.prepare (48000.0, blockSize);

    juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        // Processing overwrites the buffer, so each pass starts again from the noise instead of
        // filtering its own output.
        buffer.makeCopyOf (noise, true);
        renderer.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    vectortargets::use (0);
    const auto frames = (double) state.iterations() * blockSize;
    // A rate, inverted, gives time over value: 64000 frames in 0.64 ms are 0.00064 / 0.000064 = 10
    // ns per frame.
    state.counters["ns/frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The targets are known only at run time, so registration runs as this constant is initialised,
// before main.
const auto registered = []
{
    for (const auto target : vectortargets::available())
        for (const auto blockSize : { 64, 512 })
            benchmark::RegisterBenchmark (("cascade/" + vectortargets::name (target) + "/block:" + std::to_string (blockSize)).c_str(),
                                          cascade, target, blockSize)
                ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
