// The editor's paint, as the framework calls it: the whole window (a resize,
// a click) and the animated area the timer asks for, where each paint shows
// the next frame of a full-scale animation; opening the editor up to its
// first full picture; and the frame stretched into the picture by the
// framework and by the vector kernel on each instruction set.

#include "EditorFrameFill.h"
#include "EditorFrameStore.h"
#include "MVEditor.h"
#include "MVImages.h"
#include "VectorTargets.h"

#include <benchmark/benchmark.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct EditorBench
{
    MVProcessor processor;
    std::unique_ptr<MVEditor> editor { dynamic_cast<MVEditor*> (processor.createEditor()) };
    juce::Image window;

    EditorBench (int width, bool open)
    {
        editor->setSize (width, width * 510 / 960);
        window = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        processor.inputPeak.store (0.7f);

        if (open)
            dynamic_cast<juce::Button*> (editor->findChildWithID ("info"))->triggerClick();
    }
};

void paintWholeWindow (benchmark::State& state)
{
    EditorBench bench ((int) state.range (0), state.range (1) != 0);

    if (state.range (1) != 0)
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    for (auto _ : state)
    {
        juce::Graphics g (bench.window);
        bench.editor->paint (g);
    }
}

void paintAnimatedArea (benchmark::State& state)
{
    // Full-scale input: the frame moves on and shakes at every tick.
    EditorBench bench ((int) state.range (0), false);
    bench.processor.inputPeak.store (1.0f);

    // Once the first picture is up, the worker packs every frame; the ticks
    // then repaint what the timer does.
    {
        juce::Graphics g (bench.window);
        bench.editor->paint (g);
    }

    const juce::SharedResourcePointer<FrameStore> frames;
    while (! frames->holds (MorventAnimation::namedResourceListSize - 1))
        juce::Thread::sleep (50);

    const auto area = bench.editor->movingArea();

    for (auto _ : state)
    {
        bench.processor.envelopeLevel.store (1.0f);
        bench.editor->timerCallback();

        juce::Graphics g (bench.window);
        g.reduceClipRegion (area);
        bench.editor->paint (g);
    }
}

// From the host asking for the editor to its first full picture, as on the
// first open in a session: no frame decoded yet, no still layer cached.
void openEditor (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    MVProcessor processor;

    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (width, width * 510 / 960);
        juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (window);
        editor->paint (g);
    }
}
// The animated area's frame at a fractional jitter offset over an opaque
// picture; target -1 is the framework's own fill.
void frameFill (benchmark::State& state, std::int64_t target, int width)
{
    const auto height = width * 510 / 960;
    int size = 0;
    const auto* data = MorventAnimation::getNamedResource ("tosequence100_png", size);
    const auto frame = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
    juce::Image picture (juce::Image::ARGB, width, height, true);
    picture.clear (picture.getBounds(), juce::Colours::white);
    const auto area = MVEditor::animatedArea (picture.getBounds());
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (frame.getBounds().toFloat(), picture.getBounds().toFloat() + juce::Point<float> (0.7f, -1.4f));

    if (target >= 0)
        vectortargets::use (target);

    for (auto _ : state)
    {
        if (target < 0)
        {
            juce::Graphics g (picture);
            g.reduceClipRegion (area);
            g.drawImageTransformed (frame, placement);
        }
        else
        {
            fillFrame (picture, frame, placement, area, area.getHorizontalRange());
        }
    }

    vectortargets::use (0);
    state.counters["ns/pixel"] = benchmark::Counter ((double) state.iterations() * area.getWidth() * area.getHeight() * 1.0e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const auto registered = []
{
    for (const auto width : { 666, 800, 960 })
    {
        benchmark::RegisterBenchmark (("frameFill/framework/width:" + std::to_string (width)).c_str(), frameFill, -1, width);

        for (const auto target : vectortargets::available())
            benchmark::RegisterBenchmark (("frameFill/" + vectortargets::name (target) + "/width:" + std::to_string (width)).c_str(), frameFill, target, width);
    }

    return true;
}();
} // namespace

BENCHMARK (openEditor)->ArgNames ({ "width" })->Arg (666)->Arg (800)->Arg (960)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (paintWholeWindow)->ArgNames ({ "width", "open" })->ArgsProduct ({ { 800, 960 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (paintAnimatedArea)->ArgNames ({ "width" })->Arg (800)->Arg (960)->Unit (benchmark::kMillisecond)->Iterations (720);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
