// The audio thread and an open editor at work together: blocks running with
// host automation on one thread while the message thread ticks the timer,
// paints, drags the knob and clicks the power. Run under ThreadSanitizer, any
// unguarded sharing between them is reported.

#include "editor/MVEditor.h"
#include "editor/Scene.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <thread>

TEST (EditorConcurrency, AudioThreadAndEditorRunTogether)
{
    MVProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto input = testsignals::noise (256, 1.0f);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        auto* level = processor.parameters.getParameter ("level");

        while (running)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);

            // Hosts deliver automation on their audio thread.
            if (++blocks % 16 == 0)
                level->setValueNotifyingHost ((float) (blocks % 100) / 100.0f);
        }
    });

    {
        std::unique_ptr<MVEditor> editor (dynamic_cast<MVEditor*> (processor.createEditor()));
        auto& knob = dynamic_cast<juce::Slider&> (*editor->findChildWithID ("level"));
        auto& power = *editor->findChildWithID ("power");
        juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

        const auto mouse = [&] (juce::Component& c, float y, bool down)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, y },
                                     down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 10.0f, 20.0f }, now, 1, false);
        };

        for (int i = 0; i < 60; ++i)
        {
            editor->timerCallback();
            {
                juce::Graphics g (window);
                g.reduceClipRegion (scene::animatedArea (editor->getLocalBounds()));
                editor->paint (g);
            }

            if (i % 10 == 0)
            {
                knob.mouseDown (mouse (knob, 20.0f, true));
                for (int step = 1; step < 5; ++step)
                    knob.mouseDrag (mouse (knob, 20.0f - 4.0f * (float) step, true));
                knob.mouseUp (mouse (knob, 4.0f, false));
            }

            if (i % 15 == 0)
            {
                power.mouseDown (mouse (power, 20.0f, true));
                power.mouseUp (mouse (power, 20.0f, false));
            }
        }
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

TEST (EditorConcurrency, LayerHelpersAndPaintsRunTogetherAcrossSizesAndScales)
{
    // At each new size or scale, helper threads stretch the still layers
    // before the paint draws the frame, from the other set's frames when the
    // scale changes.
    MVProcessor processor;
    std::unique_ptr<MVEditor> editor (dynamic_cast<MVEditor*> (processor.createEditor()));
    processor.inputPeak.store (1.0f);

    const auto paintFor = [&] (float scale, int width, int paints)
    {
        editor->setSize (width, width * 510 / 960);
        const auto size = (editor->getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        juce::Image window (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);

        for (int i = 0; i < paints; ++i)
        {
            processor.envelopeLevel.store (1.0f);
            editor->timerCallback();
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (editor->movingArea());
            editor->paint (g);
            juce::Thread::sleep (10);
        }
    };

    paintFor (2.0f, 800, 50);
    paintFor (2.0f, 700, 50);
    paintFor (1.0f, 700, 20);
    paintFor (1.5f, 800, 50);
}
