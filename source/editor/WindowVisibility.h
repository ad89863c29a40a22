// Whether anyone can see a component's window, so that an animation can stop
// painting while no one can.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// False while the component or its window is hidden or minimised; on Linux
// also while the window, or any window it lies in (a host's plug-in window),
// is unmapped. The X server throws away what is drawn there, though the
// framework paints it all the same; elsewhere the system sends no paints to
// a window that does not show.
bool canBeSeen (const juce::Component&);
