#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A few bars of a small stereo arrangement (drums, bass, pad and a plucked
// lead), made in code so the demo needs no sample files.
juce::AudioBuffer<float> makeDemoSong (double sampleRate);
