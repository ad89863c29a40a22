// The display as a user meets it, through a connection of the test's own:
// clicks delivered to a window, and the pixels the display shows. Include it
// after the framework's headers: X11's macros clash with some of its names.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

struct DisplayUser
{
    DisplayUser() : display (XOpenDisplay (nullptr), &XCloseDisplay) {}

    // The deepest window at a point of the screen, and the point in it.
    std::pair<Window, juce::Point<int>> windowAt (juce::Point<int> screen) const
    {
        auto* d = display.get();
        const auto root = DefaultRootWindow (d);
        Window target = root, child = None;
        int x = 0, y = 0;
        XTranslateCoordinates (d, root, root, screen.x, screen.y, &x, &y, &child);

        while (child != None)
        {
            target = child;
            XTranslateCoordinates (d, root, target, screen.x, screen.y, &x, &y, &child);
        }

        return { target, { x, y } };
    }

    // A click of the left button, as the display would deliver it; on the
    // window's connection once this returns.
    void click (Window target, juce::Point<int> local, juce::Point<int> screen) const
    {
        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display.get();
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display.get());
            event.xbutton.time = CurrentTime;
            event.xbutton.x = local.x;
            event.xbutton.y = local.y;
            event.xbutton.x_root = screen.x;
            event.xbutton.y_root = screen.y;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent (display.get(), target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        XSync (display.get(), False);
    }

    void click (juce::Point<int> screen) const
    {
        const auto [target, local] = windowAt (screen);
        click (target, local, screen);
    }

    juce::Colour pixel (Window window, juce::Point<int> at) const
    {
        auto* image = XGetImage (display.get(), window, at.x, at.y, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        const auto value = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) (value >> 16), (juce::uint8) (value >> 8), (juce::uint8) value);
    }

    juce::Colour pixel (juce::Point<int> screen) const { return pixel (DefaultRootWindow (display.get()), screen); }

    // What the display shows of an area of a window, opaque.
    juce::Image picture (Window window, juce::Rectangle<int> area) const
    {
        juce::Image result (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        auto* image = XGetImage (display.get(), window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                                 AllPlanes, ZPixmap);

        if (image == nullptr)
            return result;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                result.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (image, x, y) | 0xff000000u));

        XDestroyImage (image);
        return result;
    }

    std::unique_ptr<Display, decltype (&XCloseDisplay)> display;
};
