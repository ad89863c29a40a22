// The editor's paint, as the framework calls it: the whole window (a resize,
// a click) and the animated area the timer asks for, where each paint shows
// the next frame of a full-scale animation; and opening the editor up to its
// first full picture.

#include "MVEditor.h"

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
    EditorBench bench ((int) state.range (0), false);
    const auto area = MVEditor::animatedArea (bench.editor->getLocalBounds());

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
