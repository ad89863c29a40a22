// Decoding an animation frame from the embedded PNG, as the image cache does
// on a miss.

#include "resources/MVImages.h"

#include <benchmark/benchmark.h>

namespace
{
void decodeFrame (benchmark::State& state)
{
    int k = 0;

    for (auto _ : state)
    {
        int size = 0;
        const auto* data = MorventAnimation::getNamedResource (MorventAnimation::namedResourceList[k], size);
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        benchmark::DoNotOptimize (image.getPixelData());
        k = (k + 1) % MorventAnimation::namedResourceListSize;
    }
}
} // namespace

BENCHMARK (decodeFrame)->Unit (benchmark::kMillisecond);
