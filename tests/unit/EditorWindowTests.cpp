// The editor in a real window on the display (Xvfb will do), with the message
// loop waiting for events as a host's does.

#include "MVEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The editor on the desktop inside a window that counts its paints: the
// editor's repaints are painted through it.
struct EditorWindow : public juce::Component
{
    explicit EditorWindow (MVProcessor& processor) : editor (processor.createEditor())
    {
        // Without a window manager the display refuses some window properties;
        // a host's error handler would let that pass.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    void paintOverChildren (juce::Graphics&) override { ++paints; }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int paints = 0;
};

// A small window of one colour on the desktop.
struct Swatch : public juce::Component
{
    explicit Swatch (bool opaque = false)
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        setOpaque (opaque);
        setSize (64, 64);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    juce::Colour colour = juce::Colours::red;
};

// Each pass of the loop is a wakeup of the message thread.
int wakeupsOver (double milliseconds)
{
    int wakeups = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    for (; juce::Time::getMillisecondCounterHiRes() < end; ++wakeups)
        juce::dispatchNextMessageOnSystemQueue (false);

    return wakeups;
}

// Handles what comes in for a while, and no longer: a wait for the next
// event could outlast it.
void runFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace

TEST (EditorWindow, LeftAloneWakesTheMessageThreadOnlyForItsOwnTimer)
{
    MVProcessor processor;
    EditorWindow window (processor);

    // The first picture, and the window's back buffer released three seconds after it.
    wakeupsOver (3500.0);

    // With silent input: the editor's 20 Hz timer, not the window's 60 to 100 Hz refresh.
    EXPECT_LT (wakeupsOver (2000.0) / 2.0, 40.0);
}

TEST (EditorWindow, AnimatingWakesTheMessageThreadOnlyToPaint)
{
    MVProcessor processor;
    EditorWindow window (processor);

    // An input peak makes every tick of the editor's timer paint the frame at a fresh offset.
    processor.inputPeak = 1.0f;
    wakeupsOver (1000.0);

    const auto paintsBefore = window.paints;
    const auto wakeups = wakeupsOver (3000.0);
    const auto paints = window.paints - paintsBefore;

    // A paint takes the editor's tick, the window's paint and the display's
    // word that the picture is in, not the window's 60 to 100 Hz refresh
    // besides.
    ASSERT_GT (paints, 30);
    EXPECT_LT ((double) wakeups / paints, 4.0) << wakeups << " wakeups for " << paints << " paints";
}

TEST (EditorWindow, ARepaintReachesTheDisplayAtOnce)
{
    Swatch swatch;

    // What the display shows of the window, through a connection of its own.
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    ASSERT_NE (display, nullptr);
    const auto shown = [&]
    {
        auto* image = XGetImage (display.get(), (Window) swatch.getPeer()->getNativeHandle(), 32, 32, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return juce::Colour();

        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel);
    };

    // A paint must be on the display once it is done, not after a later
    // wakeup of the message thread: the first one, and one after the
    // window has gone quiet (it keeps its back buffer for a while).
    runFor (500.0);
    ASSERT_EQ (shown().toString(), juce::Colours::red.toString());

    swatch.colour = juce::Colours::blue;
    swatch.repaint();
    runFor (150.0);
    EXPECT_EQ (shown().toString(), juce::Colours::blue.toString());
}

TEST (EditorWindow, OnlyAWindowThatIsNotOpaqueIsClearedBeforeItsPaint)
{
    // The window's back buffer as the framework hands it over for a paint,
    // before anything is drawn: what the last paint left there, or cleared.
    struct Inspecting : public juce::LookAndFeel_V4
    {
        std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                              const juce::RectangleList<int>& clip) override
        {
            const auto centre = clip.getBounds().getCentre();
            found = image.getPixelAt (centre.x, centre.y);
            return LookAndFeel_V4::createGraphicsContext (image, origin, clip);
        }

        juce::Colour found;
    };

    for (const auto opaque : { true, false })
    {
        Inspecting lookAndFeel;
        Swatch swatch (opaque);
        swatch.setLookAndFeel (&lookAndFeel);
        runFor (300.0);

        swatch.repaint (16, 16, 32, 32);
        runFor (150.0);

        // An opaque window paints every pixel itself; one that is not
        // starts from clear pixels.
        EXPECT_EQ (lookAndFeel.found, opaque ? juce::Colours::red : juce::Colours::transparentBlack) << (opaque ? "opaque" : "not opaque");
        swatch.setLookAndFeel (nullptr);
    }
}
