// The editor's paint, as the framework calls it: the whole window (a resize,
// a click) and the animated area the timer asks for, at the timer's pace,
// where each paint shows the next frame of a full-scale animation; opening
// the editor up to its first full picture, and its first picture after a
// move to a display of the other scale; and the frame stretched into the
// picture by the framework and by the resampler on each instruction set.
// The editor paints at display scales given in per cent, as a window on a
// denser display asks it to.

#include "audio/VectorTargets.h"
#include "editor/MVEditor.h"
#include "editor/picture/FrameResampler.h"
#include "editor/FrameStore.h"
#include "editor/Scene.h"
#include "editor/StillLayers.h"
#include "resources/MVImages.h"

#include <benchmark/benchmark.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Paints an editor into a window's pixels at a display scale, within an
// area of the editor, as the windowing code does.
void paintAt (MVEditor& editor, juce::Image& window, float scale, juce::Rectangle<int> area)
{
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (area);
    editor.paint (g);
}

juce::Image windowFor (const MVEditor& editor, float scale)
{
    return { juce::Image::ARGB, (int) std::ceil ((float) editor.getWidth() * scale), (int) std::ceil ((float) editor.getHeight() * scale), true };
}

struct EditorBench
{
    MVProcessor processor;
    std::unique_ptr<MVEditor> editor { dynamic_cast<MVEditor*> (processor.createEditor()) };
    float scale;
    juce::Image window;

    EditorBench (int width, bool open, std::int64_t percent)
        : scale ((float) percent / 100.0f)
    {
        editor->setSize (width, width * 510 / 960);
        window = windowFor (*editor, scale);
        processor.inputPeak.store (0.7f);

        if (open)
            dynamic_cast<juce::Button*> (editor->findChildWithID ("info"))->triggerClick();
    }

    void paint (juce::Rectangle<int> area) { paintAt (*editor, window, scale, area); }
};

void paintWholeWindow (benchmark::State& state)
{
    EditorBench bench ((int) state.range (0), state.range (1) != 0, state.range (2));

    if (state.range (1) != 0)
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    for (auto _ : state)
        bench.paint (bench.editor->getLocalBounds());
}

void paintAnimatedArea (benchmark::State& state)
{
    // Full-scale input: the frame moves on and shakes at every tick.
    EditorBench bench ((int) state.range (0), false, state.range (1));
    bench.processor.inputPeak.store (1.0f);

    // The first picture, then the ticks repaint what the timer does.
    bench.paint (bench.editor->getLocalBounds());

    const auto area = bench.editor->movingArea();

    for (auto _ : state)
    {
        bench.processor.envelopeLevel.store (1.0f);
        bench.editor->timerCallback();
        bench.paint (area);

        // The thread then waits for the timer's next tick, as in a window:
        // paints run back to back find the processor warm from the paint
        // before, and rank kernels unlike a window does.
        state.PauseTiming();
        juce::Thread::sleep (45);
        state.ResumeTiming();
    }
}

// From the host asking for the editor to its first full picture: nothing of
// it is made before.
void openEditor (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    const auto scale = (float) state.range (1) / 100.0f;
    MVProcessor processor;
    auto first = -1.0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<MVEditor> editor (dynamic_cast<MVEditor*> (processor.createEditor()));
        editor->setSize (width, width * 510 / 960);
        auto window = windowFor (*editor, scale);
        paintAt (*editor, window, scale, editor->getLocalBounds());

        if (first < 0.0)
            first = juce::Time::getMillisecondCounterHiRes() - start;
    }

    // The first opening is the cold one when this case runs in a fresh process.
    state.counters["first_ms"] = first;
}

// A window moved to a display of the other scale: its first full picture
// there, from the scale-1 picture to scale 2 and back.
void switchScale (benchmark::State& state)
{
    const auto to = (float) state.range (1) / 100.0f, from = to > 1.0f ? 1.0f : 2.0f;
    EditorBench bench ((int) state.range (0), false, 100);
    const auto bounds = bench.editor->getLocalBounds();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto before = windowFor (*bench.editor, from);
        paintAt (*bench.editor, before, from, bounds);
        auto after = windowFor (*bench.editor, to);
        state.ResumeTiming();

        paintAt (*bench.editor, after, to, bounds);
    }
}

// The animated area's frame at a fractional jitter offset over an opaque
// picture; target -1 is the framework's own fill.
void frameFill (benchmark::State& state, std::int64_t target, int width)
{
    const auto height = width * 510 / 960;
    FrameStore store (ImageSet::standard);
    const auto frame = store.frame (100);
    juce::Image picture (juce::Image::ARGB, width, height, true);
    picture.clear (picture.getBounds(), juce::Colours::white);
    const auto area = scene::animatedArea (picture.getBounds());
    const auto placed = picture.getBounds().toFloat() + juce::Point<float> (0.7f, -1.4f);
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (frame.getBounds().toFloat(), placed);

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
            FrameResampler resampler (frame.getWidth(), frame.getHeight(), placed, area.getHorizontalRange());
            auto& rows = store.rows (100, frame.getBounds());
            const juce::Image::BitmapData dest (picture, juce::Image::BitmapData::readWrite);

            for (auto y = area.getY(); y < area.getBottom(); ++y)
            {
                auto* row = dest.getPixelPointer (area.getX(), y);
                resampler.drawRow (y, rows, row, row);
            }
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

// Unpacking a whole frame as the build packed it; the argument is the set's scale.
void unpackStoredFrame (benchmark::State& state)
{
    const auto& set = state.range (0) == 2 ? ImageSet::doubled : ImageSet::standard;
    std::vector<juce::uint32> words;
    int k = 0;

    for (auto _ : state)
    {
        const auto stored = set.frame (k);
        benchmark::DoNotOptimize (PackedPicture::inStore (stored.data, (size_t) stored.size).unpack (0, set.height(), words));
        k = (k + 7) % ImageSet::numFrames;
    }
}

// Stretching the still layers a closed editor shows to a window 800 wide,
// from the packed pictures: what an open or a move to the other scale waits on.
void stretchStills (benchmark::State& state)
{
    const auto& set = state.range (0) == 2 ? ImageSet::doubled : ImageSet::standard;
    const juce::Rectangle<int> bounds (800 * set.scale, 425 * set.scale);

    for (auto _ : state)
    {
        StillLayers stills;

        for (auto place : { SceneLayer::Place::underFrame, SceneLayer::Place::overFrame, SceneLayer::Place::overlay })
            for (const auto* picture : scene::shown ({}, place))
                benchmark::DoNotOptimize (stills.layer (set, picture, bounds).pixels.getPixelData());
    }
}

BENCHMARK (unpackStoredFrame)->ArgName ("set")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (stretchStills)->ArgName ("set")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (openEditor)->ArgNames ({ "width", "scale%" })->ArgsProduct ({ { 666, 800, 960 }, { 100, 200 } })->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (switchScale)->ArgNames ({ "width", "to scale%" })->ArgsProduct ({ { 666, 800, 960 }, { 200, 100 } })->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (paintWholeWindow)->ArgNames ({ "width", "open", "scale%" })->ArgsProduct ({ { 800, 960 }, { 0, 1 }, { 100, 150, 200 } })->Unit (benchmark::kMillisecond);
BENCHMARK (paintAnimatedArea)->ArgNames ({ "width", "scale%" })->ArgsProduct ({ { 666, 800, 960 }, { 100, 150, 200 } })->Unit (benchmark::kMillisecond)->Iterations (200);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
