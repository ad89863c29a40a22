// The editor in a real window on the display (Xvfb will do), with the message
// loop waiting for events as a host's does.

#include "MVEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

TEST (EditorWindow, LeftAloneWakesTheMessageThreadOnlyForItsOwnTimer)
{
    // Without a window manager the display refuses some window properties;
    // a host's error handler would let that pass.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    MVProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Each pass of the loop is a wakeup of the message thread.
    const auto wakeupsOver = [] (double milliseconds)
    {
        int wakeups = 0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (; juce::Time::getMillisecondCounterHiRes() < end; ++wakeups)
            juce::dispatchNextMessageOnSystemQueue (false);

        return wakeups;
    };

    // The first picture, and the window's back buffer released three seconds after it.
    wakeupsOver (3500.0);

    // With silent input: the editor's 20 Hz timer, not the window's 60 to 100 Hz refresh.
    EXPECT_LT (wakeupsOver (2000.0) / 2.0, 40.0);
}
