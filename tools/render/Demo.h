// The built-in demo: a short song made in code, rendered with and without
// the car response.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A few bars of a small stereo arrangement (drums, bass, pad and a plucked
// lead), made in code so the demo needs no sample files.
juce::AudioBuffer<float> makeDemoSong (double sampleRate);

// Renders the song into the folder through the car response and with the
// power off, at equal loudness, and says so; returns the exit status.
int renderDemo (const juce::File& folder);
