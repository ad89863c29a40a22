// The processor's response measured with an impulse, and its plot.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The processor's magnitude response, measured by running an impulse through
// it (power on, level 0 dB) rather than recomputed from the filter formulas.
class MeasuredResponse
{
public:
    explicit MeasuredResponse (double sampleRate);

    double sampleRate() const { return rate; }

    // Magnitude in dB at a frequency, for channel 0 (left, delayed) or 1 (right).
    double magnitudeDb (int channel, double frequency) const;

    // ISO third-octave centre frequencies from 20 Hz up to the Nyquist frequency.
    std::vector<double> standardFrequencies() const;

    // The response as a table for the terminal.
    juce::String table() const;

    // The response as a picture with logarithmic frequency and dB axes.
    void plot (const juce::File& png) const;

private:
    double rate;
    std::vector<float> impulseResponse[2];
};
