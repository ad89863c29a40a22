// The editor as a component, headless: sizes, layout, the timer's arithmetic,
// the controls, the knob and its bubble, the blur, and its pictures against a
// plain reimplementation of the layer stack.

#include "EditorReference.h"
#include "EveryInstructionSet.h"
#include "MessageLoop.h"
#include "editor/MVEditor.h"
#include "editor/Blur.h"
#include "editor/Scene.h"
#include "editor/VolumeSlider.h"
#include "resources/MVImages.h"
#include "TestImages.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

// Last: X11's macros clash with the framework's names.
#include <X11/Xlib.h>

namespace
{
struct EditorFixture : testing::Test
{
    MVProcessor processor;
    std::unique_ptr<MVEditor> editor { dynamic_cast<MVEditor*> (processor.createEditor()) };

    juce::Component& child (const char* id) { return *editor->findChildWithID (id); }
    juce::Button& button (const char* id) { return dynamic_cast<juce::Button&> (child (id)); }
    juce::Slider& knob() { return dynamic_cast<juce::Slider&> (child ("level")); }

    juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, bool down)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at,
                 down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
    }

    void click (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouse (c, centre, true));
        c.mouseUp (mouse (c, centre, false));
    }

    void tick (float envelope)
    {
        processor.envelopeLevel.store (envelope);
        editor->timerCallback();
    }

    juce::Image paintEditor()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // The editor painted as a window on a display of `scale` pixels to a
    // window pixel paints it, into `image` at that display's size, within an
    // area of the editor.
    void paintAt (float scale, juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        editor->paint (g);
    }

    juce::Rectangle<int> displaySize (float scale) const
    {
        return (editor->getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    }
};

const juce::Point<int> sizes[] = { { 960, 510 }, { 800, 425 }, { 666, 354 } };
} // namespace

TEST_F (EditorFixture, OpensClosedAtFrameZeroAndKeepsItsSizeRules)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 425);
    EXPECT_FALSE (editor->isInfoVisible());
    EXPECT_EQ (editor->getAnimationPhase(), 0.0f);
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 50);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // Sizes asked for by a host or the corner end up within the limits, at
    // the layers' ratio; too small and too large stop at the ends.
    const std::pair<juce::Rectangle<int>, int> requests[] = {
        { { 0, 0, 400, 212 }, 666 }, { { 0, 0, 100, 600 }, 0 }, { { 0, 0, 2000, 1063 }, 960 },
        { { 0, 0, 880, 468 }, 0 }, { { 0, 0, 700, 300 }, 0 }, { { 0, 0, 5000, 100 }, 0 },
    };

    for (auto [request, width] : requests)
    {
        constrainer->setBoundsForComponent (editor.get(), request, false, false, true, true);
        EXPECT_GE (editor->getWidth(), 666) << request.toString();
        EXPECT_LE (editor->getWidth(), 960) << request.toString();
        EXPECT_NEAR (editor->getHeight(), editor->getWidth() * 510.0 / 960.0, 1.0) << request.toString();
        if (width != 0)
        {
            EXPECT_EQ (editor->getWidth(), width) << request.toString();
        }
    }
}

TEST_F (EditorFixture, ControlsSitAtTheirRelativeBounds)
{
    struct Row
    {
        juce::Point<int> size;
        juce::Rectangle<int> power, info, link, level;
    };

    const Row rows[] = {
        { { 960, 510 }, { 684, 159, 191, 211 }, { 848, 30, 91, 42 }, { 350, 345, 260, 51 }, { 867, 428, 49, 48 } },
        { { 800, 425 }, { 570, 133, 159, 176 }, { 707, 25, 76, 35 }, { 292, 288, 217, 42 }, { 722, 357, 41, 40 } },
        { { 666, 354 }, { 474, 111, 133, 146 }, { 588, 21, 63, 29 }, { 243, 239, 180, 35 }, { 601, 297, 34, 33 } },
    };

    for (const auto& row : rows)
    {
        editor->setSize (row.size.x, row.size.y);
        EXPECT_EQ (child ("power").getBounds(), row.power) << row.size.toString();
        EXPECT_EQ (child ("info").getBounds(), row.info) << row.size.toString();
        EXPECT_EQ (child ("link").getBounds(), row.link) << row.size.toString();
        EXPECT_EQ (child ("level").getBounds(), row.level) << row.size.toString();
    }

    EXPECT_EQ (scene::animatedArea ({ 0, 0, 960, 510 }), juce::Rectangle<int> (0, 92, 739, 418));
}

TEST_F (EditorFixture, TimerGatesDecaysAndAdvancesThePhase)
{
    tick (0.05f);
    EXPECT_EQ (processor.envelopeLevel.load(), 0.0f);
    EXPECT_EQ (editor->getAnimationPhase(), 0.0f);

    tick (1.0f);
    EXPECT_FLOAT_EQ (processor.envelopeLevel.load(), 0.99f);
    EXPECT_FLOAT_EQ (editor->getAnimationPhase(), 0.0099f);

    // Without new blocks the value left behind decays by 0.01 a tick.
    tick (0.5f);
    EXPECT_FLOAT_EQ (processor.envelopeLevel.load(), 0.49f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (processor.envelopeLevel.load(), 0.48f);

    // Full level wraps the phase after about 100 ticks.
    for (int i = 0; i < 101; ++i)
        tick (1.0f);
    EXPECT_LT (editor->getAnimationPhase(), 0.02f);
    EXPECT_GE (editor->getAnimationPhase(), 0.0f);

    const std::pair<float, int> frames[] = { { 0.0f, 0 }, { 0.0049f, 2 }, { 0.5f, 180 }, { 0.5f / 359.0f, 0 },
                                             { 1.5f / 359.0f, 2 }, { 0.99999f, 359 }, { std::nextafter (1.0f, 0.0f), 359 } };
    for (auto [phase, k] : frames)
        EXPECT_EQ (MVEditor::frameIndexFor (phase), k) << phase;
}

TEST_F (EditorFixture, OverlayToggleFreezesTheAnimationAndSwapsTheControls)
{
    EXPECT_FALSE (child ("link").isVisible());
    EXPECT_TRUE (child ("power").isEnabled());
    EXPECT_TRUE (knob().isVisible());

    click (button ("info"));
    EXPECT_TRUE (editor->isInfoVisible());
    EXPECT_FALSE (child ("power").isEnabled());
    EXPECT_FALSE (knob().isVisible());
    EXPECT_TRUE (child ("link").isVisible());

    // While open the timer leaves everything alone.
    const auto phase = editor->getAnimationPhase();
    tick (0.8f);
    EXPECT_EQ (processor.envelopeLevel.load(), 0.8f);
    EXPECT_EQ (editor->getAnimationPhase(), phase);

    // A click on the power area does nothing.
    click (button ("power"));
    EXPECT_EQ (processor.parameters.getParameter ("enabled")->getValue(), 1.0f);

    click (button ("info"));
    EXPECT_FALSE (editor->isInfoVisible());
    EXPECT_TRUE (child ("power").isEnabled());
    EXPECT_TRUE (knob().isVisible());
    EXPECT_FALSE (child ("link").isVisible());

    // A new editor always starts closed.
    click (button ("info"));
    editor.reset (dynamic_cast<MVEditor*> (processor.createEditor()));
    EXPECT_FALSE (editor->isInfoVisible());
}

namespace
{
struct Gestures : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
};
} // namespace

TEST_F (EditorFixture, PowerClickAndAutomationStayInStep)
{
    Gestures gestures;

    auto* enabled = processor.parameters.getParameter ("enabled");
    enabled->addListener (&gestures);

    click (button ("power"));
    EXPECT_EQ (enabled->getValue(), 0.0f);
    EXPECT_FALSE (button ("power").getToggleState());
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    click (button ("power"));
    EXPECT_EQ (enabled->getValue(), 1.0f);
    enabled->removeListener (&gestures);

    // Host automation moves the button and the knob.
    enabled->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (button ("power").getToggleState());
    testsignals::setParameter (processor, "level", -12.0f);
    EXPECT_DOUBLE_EQ (knob().getValue(), -12.0);
    EXPECT_EQ (knob().getMinimum(), -24.0);
    EXPECT_EQ (knob().getMaximum(), 24.0);
}

// A NaN or an infinity from the host reaches the controls as the default.
TEST_F (EditorFixture, ANonFiniteValueFromTheHostShowsAsTheDefault)
{
    auto* enabled = processor.parameters.getParameter ("enabled");
    auto* level = processor.parameters.getParameter ("level");

    for (const auto bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        SCOPED_TRACE (bad);
        enabled->setValueNotifyingHost (0.0f);
        testsignals::setParameter (processor, "level", -12.0f);
        runFor (20.0);
        ASSERT_EQ (knob().getValue(), -12.0);

        enabled->setValueNotifyingHost (bad);
        level->setValueNotifyingHost (bad);
        runFor (20.0);
        EXPECT_TRUE (button ("power").getToggleState());
        EXPECT_EQ (knob().getValue(), 0.0);
        EXPECT_EQ (level->getValue(), 0.5f);
    }
}

// What a screen reader finds: each control with its role, title and state or
// value, and its actions doing what a click does, through the parameters.
TEST_F (EditorFixture, EveryControlSpeaksToScreenReaders)
{
    // A handler needs a window. Without a window manager the display refuses
    // some window properties; a host's error handler would let that pass.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    editor->addToDesktop (0);
    editor->setVisible (true);

    const auto handler = [&] (const char* id) { return child (id).getAccessibilityHandler(); };
    const auto reachable = [&]
    {
        juce::StringArray titles;
        for (auto* c : editor->getAccessibilityHandler()->getChildren())
            if (! c->isIgnored())
                titles.add (c->getTitle());
        return titles;
    };
    auto* enabled = processor.parameters.getParameter ("enabled");
    auto* level = processor.parameters.getParameter ("level");

    // Each control's kind, as a screen reader names it.
    const std::pair<const char*, juce::AccessibilityRole> roles[] = { { "power", juce::AccessibilityRole::toggleButton },
                                                                      { "info", juce::AccessibilityRole::button },
                                                                      { "link", juce::AccessibilityRole::hyperlink },
                                                                      { "level", juce::AccessibilityRole::slider } };
    for (const auto& [id, role] : roles)
    {
        ASSERT_NE (handler (id), nullptr) << id;
        EXPECT_EQ (handler (id)->getRole(), role) << id;
    }

    auto* power = handler ("power");
    EXPECT_EQ (power->getTitle(), "Power");
    EXPECT_TRUE (power->getCurrentState().isCheckable());
    EXPECT_TRUE (power->getCurrentState().isChecked());

    Gestures gestures;
    enabled->addListener (&gestures);
    ASSERT_TRUE (power->getActions().invoke (juce::AccessibilityActionType::press));
    runFor (100.0); // a press clicks asynchronously, as the framework's do
    EXPECT_EQ (enabled->getValue(), 0.0f);
    EXPECT_FALSE (power->getCurrentState().isChecked());
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    enabled->removeListener (&gestures);
    ASSERT_TRUE (power->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (enabled->getValue(), 1.0f);

    auto* knob = handler ("level");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (knob->getTitle(), "Level");
    ASSERT_NE (knob->getValueInterface(), nullptr);
    EXPECT_FALSE (knob->getValueInterface()->isReadOnly());
    EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(), "0.0 dB");

    level->addListener (&gestures);
    knob->getValueInterface()->setValue (6.0);
    EXPECT_FLOAT_EQ (testsignals::parameterValue (processor, "level"), 6.0f);
    EXPECT_EQ (gestures.begun, 2) << "one host gesture";
    EXPECT_EQ (gestures.ended, 2);
    level->removeListener (&gestures);
    EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(), "+6.0 dB");
    knob->getValueInterface()->setValue (-7.25);
    EXPECT_EQ (knob->getValueInterface()->getCurrentValueAsString(), "-7.3 dB");
    // The host's text for the parameter stays its own.
    EXPECT_EQ (level->getCurrentValueAsText(), "-7.2500000");

    auto* info = handler ("info");
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getTitle(), "Info");
    EXPECT_TRUE (info->getCurrentState().isCheckable());
    EXPECT_FALSE (info->getCurrentState().isChecked());
    EXPECT_TRUE (reachable().contains ("Level"));
    EXPECT_FALSE (reachable().contains ("Learn more")) << reachable().joinIntoString (", ");

    ASSERT_TRUE (info->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (editor->isInfoVisible());
    EXPECT_TRUE (info->getCurrentState().isChecked());
    EXPECT_TRUE (reachable().contains ("Learn more")) << reachable().joinIntoString (", ");
    EXPECT_FALSE (reachable().contains ("Level"));
    EXPECT_EQ (handler ("link")->getTitle(), "Learn more");

    ASSERT_TRUE (info->getActions().invoke (juce::AccessibilityActionType::press));
    runFor (100.0);
    EXPECT_FALSE (editor->isInfoVisible());
    EXPECT_FALSE (info->getCurrentState().isChecked());
    EXPECT_FALSE (reachable().contains ("Learn more"));
}

// What the knob tells a screen reader after each way its value changes: a
// drag, a wheel turn, host automation. The framework sends the value-changed
// notification from the step that calls the knob's listeners, right after
// them (on Linux it has no bridge to send it on), so a listener sees each.
TEST_F (EditorFixture, TheKnobsAccessibleValueFollowsEveryGesture)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    editor->addToDesktop (0);
    editor->setVisible (true);

    struct Notifications : juce::Slider::Listener
    {
        int count = 0;
        void sliderValueChanged (juce::Slider*) override { ++count; }
    } notifications;

    auto& k = knob();
    k.addListener (&notifications);
    auto* value = k.getAccessibilityHandler()->getValueInterface();
    ASSERT_NE (value, nullptr);

    const auto spoken = [&] { return knobtext::accessibleLevel (testsignals::parameterValue (processor, "level")); };
    const auto centre = k.getLocalBounds().getCentre().toFloat();
    const std::pair<const char*, std::function<void()>> gestures[] = {
        { "a drag up", [&]
          {
              k.mouseDown (mouse (k, centre, true));
              k.mouseDrag (mouse (k, centre - juce::Point<float> (0.0f, 40.0f), true));
              k.mouseUp (mouse (k, centre - juce::Point<float> (0.0f, 40.0f), false));
          } },
        { "a wheel turn down", [&]
          {
              juce::MouseWheelDetails wheel {};
              wheel.deltaY = -0.5f;
              k.mouseWheelMove (mouse (k, centre, false), wheel);
          } },
        { "host automation", [&] { processor.parameters.getParameter ("level")->setValueNotifyingHost (0.2f); } },
    };

    for (const auto& [what, gesture] : gestures)
    {
        const auto before = testsignals::parameterValue (processor, "level");
        const auto notified = notifications.count;
        gesture();
        runFor (50.0);

        EXPECT_NE (testsignals::parameterValue (processor, "level"), before) << what;
        EXPECT_EQ (value->getCurrentValueAsString(), spoken()) << what;
        EXPECT_NE (value->getCurrentValueAsString(), knobtext::accessibleLevel (before)) << what;
        EXPECT_GT (notifications.count, notified) << what;
    }

    k.removeListener (&notifications);
}

// A click on the link starts the browser once and leaves no process of its
// own behind in the host: a stand-in browser notes each start.
TEST_F (EditorFixture, TheLinkStartsTheBrowserOnceAClickAndLeavesNoProcessBehind)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvent-browser", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto calls = folder.getChildFile ("calls");
    const auto browser = folder.getChildFile ("xdg-open");
    ASSERT_TRUE (browser.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + calls.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (browser.setExecutePermission (true));
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);

    click (button ("info"));
    for (int i = 0; i < 3; ++i)
        click (button ("link"));

    for (int wait = 0; wait < 100 && juce::StringArray::fromLines (calls.loadFileAsString().trim()).size() < 3; ++wait)
        juce::Thread::sleep (50);
    juce::Thread::sleep (300);
    setenv ("PATH", path.toRawUTF8(), 1);

    const auto lines = juce::StringArray::fromLines (calls.loadFileAsString().trim());
    EXPECT_EQ (lines.size(), 3) << lines.joinIntoString (" | ");
    for (const auto& line : lines)
        EXPECT_EQ (line, JucePlugin_ManufacturerWebsite);

    // Children of this process that have ended and wait to be reaped.
    juce::StringArray defunct;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // The kernel reports a size of 0 for these files, so they are read to their end.
        std::ifstream file (entry.getChildFile ("stat").getFullPathName().toStdString());
        const juce::String stat (std::string (std::istreambuf_iterator<char> (file), {}));
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), false);
        if (fields.size() > 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            defunct.add (stat.upToFirstOccurrenceOf (")", true, false));
    }
    EXPECT_TRUE (defunct.isEmpty()) << defunct.joinIntoString (", ");
    folder.deleteRecursively();
}

TEST_F (EditorFixture, KnobShowsItsBubbleWhileHeld)
{
    const std::pair<juce::Point<int>, juce::Rectangle<int>> bubbles[] = {
        { { 800, 425 }, { 642, 358, 80, 44 } },  // content 60 x 24, arrow at 722, 380
        { { 960, 510 }, { 777, 432, 90, 48 } },  // content 70 x 28, arrow at 867, 456
        { { 666, 354 }, { 533, 297, 68, 39 } },  // content 48 x 19, arrow at 601, 316
    };

    for (auto [size, expected] : bubbles)
    {
        editor->setSize (size.x, size.y);
        auto& k = knob();
        const auto valueBefore = k.getValue();
        k.mouseDown (mouse (k, { 10.0f, 10.0f }, true));

        juce::BubbleComponent* bubble = nullptr;
        for (auto* c : editor->getChildren())
            if (auto* b = dynamic_cast<juce::BubbleComponent*> (c))
                bubble = b;

        ASSERT_NE (bubble, nullptr);
        EXPECT_TRUE (bubble->isVisible());
        EXPECT_GT (editor->getIndexOfChildComponent (bubble), editor->getIndexOfChildComponent (&k));
        EXPECT_EQ (bubble->getBounds(), expected) << size.toString();

        k.mouseUp (mouse (k, { 10.0f, 10.0f }, false));
        EXPECT_FALSE (bubble->isVisible());
        EXPECT_EQ (k.getValue(), valueBefore);
    }

    const std::pair<double, const char*> texts[] = { { -24.0, "-24.0" }, { 0.0, "0.0" }, { 24.0, "24.0" },
                                                     { 3.14159, "3.1" }, { -0.04, "-0.0" }, { 6.96, "7.0" } };
    for (auto [value, text] : texts)
        EXPECT_EQ (knobtext::level (value), text);

    // A comma locale changes nothing.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale (LC_ALL, "fr_FR.UTF-8") != nullptr)
    {
        EXPECT_EQ (knobtext::level (-6.5), "-6.5");
        std::setlocale (LC_ALL, "C");
    }
}

TEST_F (EditorFixture, KnobDotTurnsWithTheLevel)
{
    editor->setSize (960, 510);
    auto& k = knob();

    // The angle of the dot's centre, clockwise from twelve o'clock.
    const auto dotAngle = [&]
    {
        juce::Image image (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
        juce::Graphics g (image);
        k.paintEntireComponent (g, false);

        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y).getFloatAlpha();
                sx += a * (x + 0.5); sy += a * (y + 0.5); sw += a;
            }

        const auto dx = sx / sw - k.getWidth() * 0.5, dy = sy / sw - k.getHeight() * 0.5;
        const auto degrees = juce::radiansToDegrees (std::atan2 (dx, -dy));
        return std::make_pair (degrees < 0 ? degrees + 360.0 : degrees, std::hypot (dx, dy));
    };

    const std::pair<float, double> positions[] = { { -24.0f, 240.0 }, { -12.0f, 300.0 }, { 0.0f, 360.0 }, { 24.0f, 120.0 } };
    for (auto [db, degrees] : positions)
    {
        testsignals::setParameter (processor, "level", db);
        const auto [angle, radius] = dotAngle();
        EXPECT_NEAR (std::fmod (angle - degrees + 540.0, 360.0) - 180.0, 0.0, 3.0) << db << " dB";
        EXPECT_NEAR (radius, 0.34 * k.getHeight(), 1.0) << db << " dB";
    }
}

TEST (EditorBlur, MatchesAPlainWeightedWindow)
{
    // Blocks of colour with hard edges, and a translucent corner.
    juce::Image image (juce::Image::ARGB, 53, 37, true);
    {
        juce::Graphics g (image);
        juce::Random random (5);
        for (int i = 0; i < 12; ++i)
        {
            g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) (128 + random.nextInt (128))));
            g.fillRect (random.nextInt (50), random.nextInt (34), 3 + random.nextInt (25), 3 + random.nextInt (20));
        }
    }

    auto expected = image.createCopy();
    editorreference::plainBlur (expected);
    stackBlur (image);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

TEST_F (EditorFixture, PaintsTheLayerStack)
{
    // With no input the frame sits exactly over the window, so each paint
    // must be the plain stack of layers, within the frame's tolerance.
    for (const auto open : { false, true })
    {
        for (const auto on : { true, false })
        {
            for (auto size : sizes)
            {
                editor.reset (dynamic_cast<MVEditor*> (processor.createEditor()));
                editor->setSize (size.x, size.y);
                processor.parameters.getParameter ("enabled")->setValueNotifyingHost (on ? 1.0f : 0.0f);
                processor.inputPeak.store (0.0f);

                if (open)
                    click (button ("info"));

                for (int i = 0; i < 30; ++i)
                    tick (0.9f);

                const auto painted = paintEditor();
                const auto expected = editorreference::paint (size.x, size.y, MVEditor::frameIndexFor (editor->getAnimationPhase()), on, open);
                EXPECT_TRUE (nearPixels (painted, expected)) << size.toString() << (open ? " open" : " closed") << (on ? " on" : " off");

                if (auto* folder = std::getenv ("MORVENT_SNAPSHOTS"))
                    juce::PNGImageFormat().writeImageToStream (painted, *juce::File (folder).getChildFile (juce::String (size.x) + (open ? "-open" : "-closed") + (on ? "-on" : "-off") + ".png").createOutputStream());
            }
        }
    }
}

TEST_F (EditorFixture, PaintsEveryPixelOpaquelyAsItClaims)
{
    // The editor is opaque, so nothing is painted under it. At 960 x 511 the
    // background falls a row short: that row shows the layers over black.
    for (const auto open : { false, true })
    {
        editor.reset (dynamic_cast<MVEditor*> (processor.createEditor()));
        editor->setSize (960, 511);
        processor.parameters.getParameter ("enabled")->setValueNotifyingHost (1.0f);
        processor.inputPeak.store (0.0f);

        if (open)
            click (button ("info"));

        juce::Image expected (juce::Image::ARGB, 960, 511, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (editorreference::paint (960, 511, 0, true, open), 0, 0);
        }

        EXPECT_TRUE (editor->isOpaque());
        EXPECT_TRUE (nearPixels (paintEditor(), expected)) << (open ? "open" : "closed");
    }
}

TEST_F (EditorFixture, RedrawingTheAnimatedAreaGivesTheSamePixels)
{
    for (auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        for (int i = 0; i < 40; ++i)
            tick (0.9f);

        const auto whole = paintEditor();
        const auto area = scene::animatedArea (editor->getLocalBounds());

        // Something else first, then just the animated area, as the timer asks.
        click (button ("power"));
        click (button ("power"));
        juce::Image part (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (area);
            editor->paint (g);
        }

        EXPECT_TRUE (samePixels (whole.getClippedImage (area).createCopy(), part.getClippedImage (area).createCopy())) << size.toString();
    }
}

TEST_F (EditorFixture, TheTimersAreaHoldsEveryPixelTheAnimationChanges)
{
    // Frames across the animation at the jitter's extreme offsets, against
    // the first frame in place: whatever differs lies in the area the timer
    // repaints, though that leaves out what the still layers cover.
    for (auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        paintEditor();
        const auto area = editor->movingArea();
        const auto animated = scene::animatedArea (editor->getLocalBounds());
        EXPECT_TRUE (animated.contains (area) && area.getWidth() < animated.getWidth() && area.getHeight() < animated.getHeight())
            << area.toString() << " in " << animated.toString();

        for (auto power : { true, false })
        {
            const auto still = editorreference::paint (size.x, size.y, 0, power, false);
            const std::pair<int, juce::Point<int>> moved[] = { { 0, { -3, -3 } }, { 90, { 2, 2 } }, { 180, { -3, 2 } }, { 359, { 2, -3 } } };

            for (const auto& [frame, offset] : moved)
            {
                const auto picture = editorreference::paint (size.x, size.y, frame, power, false, offset);
                juce::Rectangle<int> changed;

                for (int y = 0; y < size.y; ++y)
                    for (int x = 0; x < size.x; ++x)
                        if (picture.getPixelAt (x, y) != still.getPixelAt (x, y))
                            changed = changed.getUnion ({ x, y, 1, 1 });

                EXPECT_FALSE (changed.isEmpty());
                EXPECT_TRUE (area.contains (changed)) << size.toString() << ": frame " << frame << " changes " << changed.toString()
                                                      << ", the timer repaints " << area.toString();
            }
        }
    }
}

TEST_F (EditorFixture, FractionalJitterGivesTheSamePixelsAsTheLayerStack)
{
    // At a peak of 0.37 the frame lies a fraction of a pixel off; each paint
    // must equal the plain stack at one of the 36 offsets it can draw, with
    // every instruction set the frame's resampler can use.
    onEveryInstructionSet ([&]
    {
        for (auto size : { sizes[0], sizes[0], sizes[0], sizes[1], sizes[2] })
        {
            editor->setSize (size.x, size.y);
            processor.inputPeak.store (0.37f);
            const auto painted = paintEditor();
            auto matched = false;

            for (int rx = -3; rx <= 2 && ! matched; ++rx)
                for (int ry = -3; ry <= 2 && ! matched; ++ry)
                    matched = (bool) nearPixels (painted, editorreference::paint (size.x, size.y, 0, true, false, {}, { 0.37f * (float) rx, 0.37f * (float) ry }));

            EXPECT_TRUE (matched) << size.toString();
        }
    });
}

TEST_F (EditorFixture, TheTimersRepaintIsTheLayerStackAtAnyPeak)
{
    // What the timer repaints, alone, on a later frame: at full peak the
    // frame lies whole pixels off (a plain shift at the canvas' size), at
    // 0.37 a fraction off. Pixels outside the area stay as they were.
    for (auto size : sizes)
    {
        for (const auto peak : { 1.0f, 0.37f })
        {
            editor->setSize (size.x, size.y);
            paintEditor();
            for (int i = 0; i < 12; ++i)
                tick (1.0f);

            processor.inputPeak.store (peak);
            const auto area = editor->movingArea();
            juce::Image painted (juce::Image::ARGB, size.x, size.y, false);
            painted.clear (painted.getBounds(), juce::Colours::red);
            {
                juce::Graphics g (painted);
                g.reduceClipRegion (area);
                editor->paint (g);
            }

            const auto frame = MVEditor::frameIndexFor (editor->getAnimationPhase());
            ASSERT_NE (frame, 0);
            EXPECT_EQ (painted.getPixelAt (area.getRight(), area.getY()), juce::Colours::red) << size.toString();
            auto matched = false;

            for (int rx = -3; rx <= 2 && ! matched; ++rx)
                for (int ry = -3; ry <= 2 && ! matched; ++ry)
                    matched = (bool) nearPixels (painted.getClippedImage (area),
                                          editorreference::paint (size.x, size.y, frame, true, false, {}, { peak * (float) rx, peak * (float) ry })
                                              .getClippedImage (area));

            EXPECT_TRUE (matched) << size.toString() << " at a peak of " << peak;
        }
    }
}

TEST_F (EditorFixture, JitterMovesTheFrameByWholePixelsScaledByThePeak)
{
    editor->setSize (960, 510);
    processor.inputPeak.store (1.0f);

    // At full peak the frame lands at one of 36 whole-pixel offsets; over
    // many paints more than one of them shows up.
    std::set<juce::String> seen;
    for (int i = 0; i < 6; ++i)
    {
        const auto painted = paintEditor();
        auto matched = false;

        for (int rx = -3; rx <= 2 && ! matched; ++rx)
            for (int ry = -3; ry <= 2 && ! matched; ++ry)
                if (samePixels (painted, editorreference::paint (960, 510, 0, true, false, { rx, ry })))
                {
                    matched = true;
                    seen.insert (juce::String (rx) + "," + juce::String (ry));
                }

        EXPECT_TRUE (matched);
    }

    EXPECT_GT (seen.size(), 1u);
}

TEST_F (EditorFixture, RepaintsTheAnimationOnlyWhenItsPixelsWouldChange)
{
    processor.inputPeak.store (0.0f);
    paintEditor();
    EXPECT_FALSE (editor->animationWouldChange()) << "silent input, same frame";

    processor.inputPeak.store (0.2f);
    EXPECT_TRUE (editor->animationWouldChange()) << "the frame shakes";
    paintEditor();

    // Painted shaken, the frame must go back to rest once.
    processor.inputPeak.store (0.0f);
    EXPECT_TRUE (editor->animationWouldChange());
    paintEditor();
    EXPECT_FALSE (editor->animationWouldChange());

    // A loud block moves the animation on to another frame.
    processor.envelopeLevel.store (1.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->animationWouldChange());
}

TEST (EditorLifetime, OpeningAndClosingManyTimesLeaksNothing)
{
    // Resident memory in MB.
    const auto resident = []
    {
        std::ifstream status ("/proc/self/status");
        std::string key;
        double kb = 0;
        while (status >> key)
            if (key == "VmRSS:")
                status >> kb;
        return kb / 1024.0;
    };

    MVProcessor processor;
    const auto openPaintClose = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (window);
        editor->paint (g);
    };

    for (int i = 0; i < 5; ++i)
        openPaintClose();

    // An editor keeps several MB of pictures, the frame store far more; a
    // leak of either over 40 openings would show by hundreds of MB.
    const auto before = resident();
    for (int i = 0; i < 40; ++i)
        openPaintClose();

    EXPECT_LT (resident() - before, 30.0);
}

TEST_F (EditorFixture, PaintsTheLayerStackInTheDisplaysPixels)
{
    // On a denser display the picture is the layer stack made at the
    // display's size from the 2x set, with the blur reaching as far on the
    // screen: whole-window paints, overlay closed and open.
    struct Case { float scale; int width; bool open; };
    const Case cases[] = { { 2.0f, 960, false }, { 2.0f, 800, false }, { 2.0f, 666, false }, { 1.5f, 800, false }, { 1.5f, 666, false },
                           { 1.25f, 800, false }, { 1.75f, 800, false }, { 2.5f, 666, false }, { 3.0f, 666, false },
                           { 2.0f, 800, true }, { 1.5f, 800, true } };

    for (const auto& c : cases)
    {
        editor.reset (dynamic_cast<MVEditor*> (processor.createEditor()));
        editor->setSize (c.width, c.width * 510 / 960);
        processor.inputPeak.store (0.0f);

        if (c.open)
            click (button ("info"));

        for (int i = 0; i < 30; ++i)
            tick (0.9f);

        const auto size = displaySize (c.scale);
        juce::Image painted (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        paintAt (c.scale, painted, editor->getLocalBounds());

        const auto expected = editorreference::paint (size.getWidth(), size.getHeight(), MVEditor::frameIndexFor (editor->getAnimationPhase()), true, c.open,
                                                      {}, {}, ImageSet::doubled, juce::roundToInt (20.0f * c.scale));
        EXPECT_TRUE (nearPixels (painted, expected)) << c.width << " wide at " << c.scale << (c.open ? ", open" : "");

        if (auto* folder = std::getenv ("MORVENT_SNAPSHOTS"))
            juce::PNGImageFormat().writeImageToStream (painted, *juce::File (folder).getChildFile (juce::String (c.width) + "-at-" + juce::String (c.scale) + (c.open ? "-open" : "-closed") + ".png").createOutputStream());
    }
}

TEST_F (EditorFixture, TheTimersRepaintIsTheLayerStackInTheDisplaysPixels)
{
    // What the timer repaints on a denser display, alone, at full peak: the
    // frame lies a whole number of display pixels off, the jitter's offset
    // scaled and rounded, and pixels outside the area stay as they were.

    for (const auto scale : { 2.0f, 1.5f })
    {
        for (const auto width : { 960, 800 })
        {
            editor->setSize (width, width * 510 / 960);
            const auto size = displaySize (scale);
            juce::Image painted (juce::Image::ARGB, size.getWidth(), size.getHeight(), false);
            paintAt (scale, painted, editor->getLocalBounds());

            for (int i = 0; i < 12; ++i)
                tick (1.0f);

            processor.inputPeak.store (1.0f);
            const auto area = editor->movingArea();
            const auto inDisplay = (area.toFloat() * scale).getSmallestIntegerContainer();
            const auto frame = MVEditor::frameIndexFor (editor->getAnimationPhase());
            ASSERT_NE (frame, 0);

            painted.clear (painted.getBounds(), juce::Colours::red);
            paintAt (scale, painted, area);
            EXPECT_EQ (painted.getPixelAt (inDisplay.getRight(), inDisplay.getY()), juce::Colours::red);

            auto matches = false;

            for (int rx = -3; rx <= 2 && ! matches; ++rx)
                for (int ry = -3; ry <= 2 && ! matches; ++ry)
                    matches = (bool) nearPixels (painted.getClippedImage (inDisplay),
                                          editorreference::paint (size.getWidth(), size.getHeight(), frame, true, false,
                                                                  { juce::roundToInt ((float) rx * scale), juce::roundToInt ((float) ry * scale) }, {},
                                                                  ImageSet::doubled)
                                              .getClippedImage (inDisplay));

            EXPECT_TRUE (matches) << width << " wide at " << scale;
        }
    }
}

TEST_F (EditorFixture, AScaledEditorHidesItsAreaFromTheHostWindowsPaint)
{
    // A host on a dense display scales the editor; the window around it
    // paints black where the editor leaves it. Under an opaque editor at a
    // whole scale it must not paint at all (a pass over every pixel), and at
    // 1.5 only for the half-covered row at the editor's bottom edge.
    struct HostWindow : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::black);
        }

        int paints = 0;
    };

    for (const auto& [scale, paints] : { std::pair { 1.0f, 0 }, { 2.0f, 0 }, { 1.5f, 1 } })
    {
        HostWindow window;
        window.setOpaque (true);
        editor->setScaleFactor (scale);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());

        juce::Image image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
        EXPECT_EQ (window.paints, paints) << "at scale " << scale;
        window.removeChildComponent (editor.get());
    }
}
