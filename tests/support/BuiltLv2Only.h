// An LV2 host format that finds the plug-in just built, not a copy the user
// has installed.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

// The framework's LV2 host reads the user's ~/.lv2 before any path it is
// given, and lilv keeps the first bundle of a URI it finds: with Morvent
// installed there (by the main build script), the tests would load that copy,
// and its UI may even come from the other binary. So the format is made
// while HOME names an empty folder, and sees only the bundle's own folder.
inline juce::LV2PluginFormat& builtLv2Format (const juce::File& bundleFolder)
{
    static juce::LV2PluginFormat& format = [&]() -> juce::LV2PluginFormat&
    {
        const auto* home = std::getenv ("HOME");
        const juce::String realHome = home != nullptr ? home : "";
        static const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);

        static juce::LV2PluginFormat made;

        if (home != nullptr)
            setenv ("HOME", realHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        made.searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), false);
        return made;
    }();

    return format;
}
