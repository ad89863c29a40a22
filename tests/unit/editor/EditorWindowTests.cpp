// The editor in a real window on the display (Xvfb will do), with the message
// loop waiting for events as a host's does.

#include "EditorReference.h"
#include "editor/MVEditor.h"
#include "MessageLoop.h"
#include "TestImages.h"

#include <gtest/gtest.h>

// Last: X11's macros clash with the framework's names.
#include "DisplayUser.h"

namespace
{
// The editor on the desktop inside a window that counts its paints: the
// editor's repaints are painted through it.
struct EditorWindow : public juce::Component
{
    // At a display scale other than 1 the editor is scaled as a host on
    // that display scales it.
    // With a native parent the window lies inside it, as a host's plug-in
    // window holds an editor.
    explicit EditorWindow (MVProcessor& processor, float scale = 1.0f, void* nativeParent = nullptr) : editor (processor.createEditor())
    {
        // Without a window manager the display refuses some window properties;
        // a host's error handler would let that pass.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        if (scale != 1.0f)
            editor->setScaleFactor (scale);

        addAndMakeVisible (*editor);
        setSize (editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
        addToDesktop (0, nativeParent);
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

// Runs the loop until the window has its first picture, which on a busy
// machine takes a while, while the message thread wakes more often.
void waitForTheFirstPicture (const EditorWindow& window)
{
    for (int i = 0; i < 400 && window.paints == 0; ++i)
        wakeupsOver (50.0);
}

TEST (EditorWindow, LeftAloneWakesTheMessageThreadOnlyForItsOwnTimer)
{
    MVProcessor processor;
    EditorWindow window (processor);

    // Then the window's back buffer released three seconds after the picture.
    waitForTheFirstPicture (window);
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
    waitForTheFirstPicture (window);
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

// What the display shows of a window, and clicks on it.
struct DisplayReader : public DisplayUser
{
    juce::Colour pixel (juce::Component& window, int x, int y) const
    {
        return DisplayUser::pixel ((Window) window.getPeer()->getNativeHandle(), { x, y });
    }

    void click (juce::Component& window, int x, int y) const
    {
        DisplayUser::click ((Window) window.getPeer()->getNativeHandle(), { x, y }, window.localPointToGlobal (juce::Point<int> (x, y)));
        juce::Thread::sleep (20);
    }
};

// How long a repaint may take to reach the display: one frame of it, or
// 100 ms where it reports no rate (Xvfb).
double displayInterval()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto hz = display != nullptr ? display->verticalFrequencyHz.value_or (0.0) : 0.0;
    return hz > 0.0 ? 1000.0 / hz : 100.0;
}

// A swatch that turns to the next colour at each click.
struct ClickedSwatch : public Swatch
{
    void mouseDown (const juce::MouseEvent&) override
    {
        colour = colour == juce::Colours::blue ? juce::Colours::green : juce::Colours::blue;
        repaint();
    }
};
} // namespace

TEST (EditorWindow, ARepaintReachesTheDisplayWithinAFrameAtEveryStageOfGoingIdle)
{
    // After a paint the window's refresh timer runs at the display's rate,
    // ticks once a second while the window keeps its back buffer, then
    // stops. A paint must be on the display within one frame of a repaint
    // at each stage, and when the last paint has not been reported done.
    struct Stage { const char* name; double quietMs; bool paintInFlight; };
    const Stage stages[] = { { "at the display's rate", 0.0, false },
                             { "at a tick a second", 600.0, false },
                             { "after the timer has stopped", 3600.0, false },
                             { "with the last paint's completion pending", 0.0, true } };

    const DisplayReader reader;
    ASSERT_NE (reader.display, nullptr);
    const auto interval = displayInterval();

    for (const auto& stage : stages)
    {
        Swatch swatch;
        runFor (500.0);
        ASSERT_EQ (reader.pixel (swatch, 32, 32).toString(), juce::Colours::red.toString()) << stage.name << ": the first paint";

        swatch.repaint();
        runFor (20.0 + stage.quietMs);

        if (stage.paintInFlight)
        {
            // Painted and sent to the display, its completion not yet taken in.
            swatch.colour = juce::Colours::green;
            swatch.repaint();
            swatch.getPeer()->performAnyPendingRepaintsNow();
        }

        swatch.colour = juce::Colours::blue;
        swatch.repaint();
        runFor (interval);
        EXPECT_EQ (reader.pixel (swatch, 32, 32).toString(), juce::Colours::blue.toString()) << stage.name;
    }
}

TEST (EditorWindow, AClickThatArrivesAsTheRefreshTimerTicksIsHandledAtOnce)
{
    // The refresh timer's tick reads the display's connection, taking in
    // whatever events have arrived. The event loop waits on the connection,
    // so those must be handled before it sleeps: once the window is quiet
    // nothing else would come in to wake it.
    struct ClickOnTick : public juce::ComponentPeer::VBlankListener
    {
        ClickOnTick (ClickedSwatch& s, const DisplayReader& r) : swatch (s), reader (r) {}

        void onVBlank() override
        {
            if (std::exchange (clicked, true))
                return;

            reader.click (swatch, 32, 32);
            swatch.getPeer()->removeVBlankListener (this);
            clickedAt = juce::Time::getMillisecondCounterHiRes();
        }

        ClickedSwatch& swatch;
        const DisplayReader& reader;
        bool clicked = false;
        double clickedAt = 0.0;
    };

    const DisplayReader reader;
    ASSERT_NE (reader.display, nullptr);

    ClickedSwatch swatch;
    runFor (500.0);
    ASSERT_EQ (reader.pixel (swatch, 32, 32).toString(), juce::Colours::red.toString());

    // The window is quiet, its timer at a tick a second: the click lands
    // just before one of those ticks reads the connection.
    ClickOnTick listener (swatch, reader);
    swatch.getPeer()->addVBlankListener (&listener);

    for (const auto end = juce::Time::getMillisecondCounterHiRes() + 1500.0; ! listener.clicked && juce::Time::getMillisecondCounterHiRes() < end;)
        runFor (5.0);

    ASSERT_TRUE (listener.clicked);
    runFor (juce::jmax (0.0, listener.clickedAt + displayInterval() - juce::Time::getMillisecondCounterHiRes()));
    EXPECT_EQ (reader.pixel (swatch, 32, 32).toString(), juce::Colours::blue.toString());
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

TEST (EditorWindow, ShowsItsPictureInTheDisplaysOwnPixels)
{
    // A host on a denser display scales the editor as VST3 and LV2 hosts
    // do. Every pixel the display then shows is the layer stack made at the
    // window's size in display pixels from the set for that scale, within
    // the frame's tolerance: nothing was resampled on the way. The knob and
    // the corner resizer are drawn over it.
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        MVProcessor processor;
        EditorWindow window (processor, scale);
        runFor (1000.0);

        const auto size = window.getLocalBounds();
        const auto shown = DisplayUser().picture ((Window) window.getPeer()->getNativeHandle(), size);
        const auto on = processor.parameters.getParameter ("enabled")->getValue() > 0.5f;
        const auto expected = editorreference::paint (size.getWidth(), size.getHeight(), 0, on, false, {}, {}, ImageSet::forScale (scale));
        const auto inDisplayPixels = [&] (juce::Rectangle<int> r) { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
        const auto corner = inDisplayPixels (window.editor->getLocalBounds().removeFromRight (18).removeFromBottom (18));
        const auto knob = inDisplayPixels (window.editor->findChildWithID ("level")->getBounds());

        const auto far = [] (juce::Colour a, juce::Colour b)
        {
            const auto apart = [] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > frameTolerance; };
            return apart (a.getRed(), b.getRed()) || apart (a.getGreen(), b.getGreen()) || apart (a.getBlue(), b.getBlue());
        };

        int differing = 0;
        for (int y = 0; y < size.getHeight(); ++y)
            for (int x = 0; x < size.getWidth(); ++x)
                differing += ! corner.contains (x, y) && ! knob.contains (x, y) && far (shown.getPixelAt (x, y), expected.getPixelAt (x, y));

        EXPECT_EQ (size, (juce::Rectangle<float> (800.0f, 425.0f) * scale).getSmallestIntegerContainer());
        EXPECT_EQ (differing, 0) << "of " << size.toString() << " at scale " << scale;

        if (auto* folder = std::getenv ("MORVENT_SNAPSHOTS"))
            juce::PNGImageFormat().writeImageToStream (shown, *juce::File (folder).getChildFile ("window-at-" + juce::String (scale) + "x.png").createOutputStream());
    }
}

TEST (EditorWindow, NothingIsPaintedWhileUnseenAndTheFirstPictureSeenAgainIsCurrent)
{
    // The editor's own window unmapped (minimised, or hidden by a host), and
    // a host's window unmapped with the editor inside it. The animation goes
    // on unseen; once the window is mapped again, its first picture shows
    // the frame the animation has come to, within a tick of the timer.
    for (const auto inHost : { false, true })
    {
        SCOPED_TRACE (inHost ? "in a host's window" : "its own window");
        MVProcessor processor;
        DisplayUser user;
        auto* display = user.display.get();
        Window host = 0;

        if (inHost)
        {
            host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 425, 0, 0, 0);
            XMapWindow (display, host);
            XSync (display, False);
        }

        EditorWindow window (processor, 1.0f, inHost ? (void*) host : nullptr);
        auto& editor = dynamic_cast<MVEditor&> (*window.editor);
        waitForTheFirstPicture (window);
        runFor (200.0);
        const auto shownBefore = MVEditor::frameIndexFor (editor.getAnimationPhase());

        // Full-scale input: every tick would paint a frame further on. The
        // editor notices within a second that no one sees it.
        const auto hidden = inHost ? host : (Window) window.getPeer()->getNativeHandle();
        XUnmapWindow (display, hidden);
        XSync (display, False);
        processor.envelopeLevel = 1.0f;
        processor.inputPeak = 0.0f;
        runFor (1100.0);
        processor.envelopeLevel = 1.0f;
        const auto paintsBefore = window.paints;
        runFor (2100.0);
        EXPECT_EQ (window.paints, paintsBefore);

        // The animation stops where it has come to, and the window shows again.
        processor.envelopeLevel = 0.0f;
        runFor (1100.0);
        const auto current = MVEditor::frameIndexFor (editor.getAnimationPhase());
        ASSERT_GT (std::abs (current - shownBefore), 10);
        const auto paintsUnseen = window.paints;
        XMapWindow (display, hidden);
        XSync (display, False);
        const auto mapped = juce::Time::getMillisecondCounterHiRes();

        while (window.paints == paintsUnseen && juce::Time::getMillisecondCounterHiRes() - mapped < 2000.0)
            juce::dispatchNextMessageOnSystemQueue (false);

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - mapped, 50.0 + displayInterval());
        runFor (displayInterval());

        const auto area = editor.movingArea();
        const auto shown = user.picture ((Window) window.getPeer()->getNativeHandle(), area);
        const auto expected = [&] (int frame)
        {
            juce::Image opaque (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (opaque);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (editorreference::paint (800, 425, frame, true, false).getClippedImage (area), 0, 0);
            return opaque;
        };

        EXPECT_TRUE (nearPixels (shown, expected (current))) << "frame " << current;
        EXPECT_FALSE (nearPixels (shown, expected (shownBefore)));

        if (host != 0)
            XDestroyWindow (display, host);
    }
}
