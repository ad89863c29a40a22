// Whether a component's window shows: the framework's state, and on Linux the X server's.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "editor/WindowVisibility.h"

bool canBeSeen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

   #if defined(__linux__)
    // A window that is mapped inside an unmapped one is unviewable.
    if (auto* peer = component.getPeer())
    {
        auto* x = juce::XWindowSystem::getInstance();
        const auto window = (::Window) peer->getNativeHandle();
        XWindowAttributes attributes {};

        if (x->getDisplay() != nullptr && window != 0)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;

            if (juce::X11Symbols::getInstance()->xGetWindowAttributes (x->getDisplay(), window, &attributes) != 0)
                return attributes.map_state == IsViewable;
        }
    }
   #endif

    return true;
}
