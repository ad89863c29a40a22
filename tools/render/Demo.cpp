// The built-in demo song, rendered through the car and without it.
#include "Demo.h"

#include "AudioOutput.h"
#include "FileRender.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double tempo = 112.0;
// The chord table in makeDemoSong() has a row for each bar; raising this without adding rows
// leaves them zero-filled, which plays as note 0.
constexpr int bars = 4;

// Equal temperament from A4: note 69 gives 440 Hz, and 57, twelve semitones lower, gives 220 Hz.
double midiToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

struct Voice
{
    // Start and length are in seconds and pan runs from -1 (left) to 1 (right). The voices below
    // are brace-initialised, so the order of these fields matters.
    double start, length, frequency, gain, pan;
};

// A few partials with a soft attack and an exponential fade.
float tone (double t, const Voice& v, int partials, double decay)
{
    if (t < 0.0 || t > v.length)
        return 0.0f;

    // The gain rises over the first 10 ms and falls over the last 50 ms, reaching zero at both
    // ends so that notes do not click.
    const auto attack = std::min (1.0, t / 0.01);
    const auto release = std::min (1.0, (v.length - t) / 0.05);
    auto sum = 0.0;

    // Partial k sounds at k times the frequency and 1/k² of the strength: 1, 0.25, 0.11 and so on.
    for (int k = 1; k <= partials; ++k)
        sum += std::sin (juce::MathConstants<double>::twoPi * v.frequency * k * t) / (k * k);

    return (float) (v.gain * attack * release * std::exp (-t * decay) * sum);
}
} // namespace

// Mixes all voices and drums by addition into one cleared buffer and scales the sum at the end, so
// the gains below matter only relative to each other.
juce::AudioBuffer<float> makeDemoSong (double sampleRate)
{
    const auto beat = 60.0 / tempo;
    // Sixteen beats of 0.536 s and one second for the tail make 9.57 s, or 459428 frames at 48
    // kHz.
    const auto totalSeconds = bars * 4 * beat + 1.0;
    const auto length = (int) (totalSeconds * sampleRate);

    juce::AudioBuffer<float> song (2, length);
    song.clear();

    const auto add = [&] (const Voice& v, int partials, double decay)
    {
        const auto first = (int) (v.start * sampleRate);
        // The end is exclusive, hence the extra frame after truncation; tone() returns 0 for a
        // time past the note's length, and the limit keeps the loop inside the buffer.
        const auto last = std::min (length, (int) ((v.start + v.length) * sampleRate) + 1);
        // Equal-power panning: the squares of the two gains add up to 1. The centre gives 0.707 on
        // both sides, and a pan of -1 gives 1 and 0.
        const auto left = (float) std::cos ((v.pan + 1.0) * juce::MathConstants<double>::pi / 4.0);
        const auto right = (float) std::sin ((v.pan + 1.0) * juce::MathConstants<double>::pi / 4.0);

        for (int i = first; i < last; ++i)
        {
            const auto s = tone (i / sampleRate - v.start, v, partials, decay);
            song.addSample (0, i, s * left);
            song.addSample (1, i, s * right);
        }
    };

    // C, A minor, F, G: pad chords, root bass and an arpeggiated lead.
    const int chords[bars][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    // The fixed seed makes the hi-hat noise, and so the song, the same on each run.
    juce::Random random (1);

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto barStart = bar * 4 * beat;

        // The pan of n - 1 puts the three chord notes left, centre and right.
        for (int n = 0; n < 3; ++n)
            add ({ barStart, 4 * beat, midiToHz (chords[bar][n]), 0.06, n - 1.0 }, 6, 0.3);

        // Eighth notes two octaves down, alternating the chord's first and last notes: 36 and 43
        // in the first bar.
        for (int b = 0; b < 8; ++b)
            add ({ barStart + b * beat / 2, beat / 2, midiToHz (chords[bar][b % 2 == 0 ? 0 : 2] - 24), 0.35, 0.0 }, 4, 3.0);

        // The lead walks the chord an octave up as 0, 1, 2, 0, 1, 2, 0, 1, starting afresh in each
        // bar.
        for (int step = 0; step < 8; ++step)
            add ({ barStart + step * beat / 2, beat / 2, midiToHz (chords[bar][step % 3] + 12), 0.10, -0.4 }, 3, 7.0);

        for (int b = 0; b < 4; ++b)
        {
            // Kick: a falling sine; hi-hat: a short burst of noise on the off-beat.
            const auto kick = (int) ((barStart + b * beat) * sampleRate);
            // The pitch drops from 135 Hz towards 45 Hz, so the phase is summed step by step;
            // multiplying the current frequency by the time would give a wrong pitch while it
            // changes.
            auto phase = 0.0;

            for (int i = 0; i < (int) (0.25 * sampleRate) && kick + i < length; ++i)
            {
                const auto t = i / sampleRate;
                phase += juce::MathConstants<double>::twoPi * (45.0 + 90.0 * std::exp (-t * 30.0)) / sampleRate;
                const auto s = (float) (0.7 * std::exp (-t * 12.0) * std::sin (phase));
                song.addSample (0, kick + i, s);
                song.addSample (1, kick + i, s);
            }

            const auto hat = (int) ((barStart + (b + 0.5) * beat) * sampleRate);

            for (int i = 0; i < (int) (0.05 * sampleRate) && hat + i < length; ++i)
            {
                const auto s = (float) (0.12 * std::exp (-i / sampleRate * 90.0)) * (random.nextFloat() * 2.0f - 1.0f);
                song.addSample (0, hat + i, 0.6f * s);
                song.addSample (1, hat + i, s);
            }
        }
    }

    // Scales the loudest sample to -3 dBFS; a silent buffer is left alone, as the division would
    // have no meaning.
    const auto peak = song.getMagnitude (0, length);

    if (peak > 0.0f)
        song.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);

    return song;
}

int renderDemo (const juce::File& folder)
{
    constexpr double sampleRate = 48000.0;
    const auto car = folder.getChildFile ("morvent-demo-car.wav");
    const auto flat = folder.getChildFile ("morvent-demo-flat.wav");

    juce::TemporaryFile song (".wav");
    const auto audio = makeDemoSong (sampleRate);
    {
        // The braces end the output's life before renderFile() opens the song, and commit() has to
        // come first, as the samples are in place under the song's name only after it.
        constexpr SampleFormat format { SampleFormat::Kind::integer, 24 };
        AudioOutput output (song.getFile(), sampleRate, OutputFormat::forFile (song.getFile(), format, {}, sampleRate, audio.getNumSamples()));
        AudioBlock block (audio.getNumSamples());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                block.read[c][(size_t) i] = block.samples[c][(size_t) i] = audio.getSample (c, i);

        block.numFrames = audio.getNumSamples();
        output.write (block);
        output.commit();
    }

    RenderSettings carSettings;
    // The car render is matched to the song's loudness, while the flat one keeps the default level
    // of 0 dB with the power off, so both can be compared with the same source.
    carSettings.matchLoudness = true;
    const auto report = renderFile (song.getFile(), car, carSettings);

    RenderSettings flatSettings;
    flatSettings.enabled = false;
    renderFile (song.getFile(), flat, flatSettings);

    std::cout << "Rendered the built-in demo song (" << juce::String (audio.getNumSamples() / sampleRate, 1)
              << " s, 48 kHz, 24-bit) into " << folder.getFullPathName() << ":\n"
              << "  " << car.getFullPathName() << "   through the car response\n"
              << "  " << flat.getFullPathName() << "  power off, as the mix sounds without it\n"
              << "Both are at the same loudness, " << juce::String (report.inputLoudness, 1)
              << " LUFS (the car render at a level of " << juce::String (report.levelDb, 2) << " dB),\n"
              << "so the comparison is not swayed by one being louder. Play them one after the other.\n";
    return 0;
}
