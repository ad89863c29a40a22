// The processor's response measured with an impulse, printed and plotted.
#include "Response.h"

#include "AudioFiles.h"
#include "audio/MVProcessor.h"

#include <complex>

// Runs the whole measurement at once and keeps both channels' samples. The other methods only read
// them, so a frequency can be evaluated later without running the processor again.
MeasuredResponse::MeasuredResponse (double sampleRate) : rate (sampleRate)
{
    constexpr int blockSize = 512;
    // Two seconds: the slowest stage has decayed far below -120 dB by then.
    const auto length = (int) std::ceil (2.0 * sampleRate);

    MVProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (auto& h : impulseResponse)
        h.resize ((size_t) length);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // The last block is cut to what is left: at 48000 Hz the length is 96000, which makes 187 full
    // blocks and one of 256 samples.
    for (int position = 0; position < length; position += blockSize)
    {
        const auto numSamples = juce::jmin (blockSize, length - position);
        // The final true keeps the existing allocation when the block shrinks.
        buffer.setSize (2, numSamples, false, false, true);
        // The processor writes its output into the same buffer, so without clearing, each block's
        // output would be fed back in as the next input.
        buffer.clear();

        // A single sample of 1.0 has a flat spectrum of 0 dB, so the spectrum of the output is the
        // response itself, with no division by the input.
        if (position == 0)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, 0, 1.0f);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (buffer.getReadPointer (channel), numSamples, impulseResponse[channel].begin() + position);
    }
}

double MeasuredResponse::magnitudeDb (int channel, double frequency) const
{
    // One bin of the discrete-time Fourier transform, with the phasor advanced
    // by multiplication and renormalised now and then to keep it on the circle.
    const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
    // The sum runs in double precision, since rounding errors add up over some 100000 terms.
    std::complex<double> phasor (1.0), sum (0.0);
    size_t n = 0;

    for (auto sample : impulseResponse[(size_t) channel])
    {
        sum += (double) sample * phasor;
        phasor *= step;

        // The mask is zero at n = 1024, 2048 and so on.
        if ((++n & 1023) == 0)
            phasor /= std::abs (phasor);
    }

    // The floor of -200 dB gives a silent channel a finite value instead of minus infinity.
    return juce::Decibels::gainToDecibels (std::abs (sum), -200.0);
}

std::vector<double> MeasuredResponse::standardFrequencies() const
{
    static constexpr double thirdOctaves[] = { 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400,
                                               500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000,
                                               6300, 8000, 10000, 12500, 16000, 20000 };
    std::vector<double> result;

    // The comparison is strict, so a frequency exactly at half the rate is left out: at 32000 Hz
    // the list ends with 12500, not 16000.
    for (auto f : thirdOctaves)
        if (f < rate / 2)
            result.push_back (f);

    return result;
}

juce::String MeasuredResponse::table() const
{
    juce::String text;
    text << "Morvent car response at " << juce::String (rate, 0) << " Hz"
         << " (impulse through the processor, power on, level 0 dB)\n"
         << "  frequency    right     left\n";

    // Each row costs two full passes over the impulse response, one per channel.
    for (auto f : standardFrequencies())
    {
        // 1250 becomes "1.25 kHz" and 31.5 becomes "31.5 Hz".
        const auto label = f >= 1000 ? juce::String (f / 1000) + " kHz" : juce::String (f) + " Hz";
        text << label.paddedLeft (' ', 11)
             << juce::String (magnitudeDb (1, f), 1).paddedLeft (' ', 9)
             << juce::String (magnitudeDb (0, f), 1).paddedLeft (' ', 9) << " dB\n";
    }

    text << "The left channel is delayed by 1.73 ms; its linear interpolation softens the top octave slightly.\n";
    return text;
}

void MeasuredResponse::plot (const juce::File& png) const
{
    constexpr int width = 1000, height = 560;
    const juce::Rectangle<float> area (70.0f, 50.0f, (float) width - 100.0f, (float) height - 110.0f);
    // Below a rate of 40000 Hz the axis stops at half the rate, so the curve never asks for a
    // frequency beyond it.
    const auto lowest = 20.0, highest = juce::jmin (20000.0, rate / 2);
    constexpr float topDb = 12.0f, bottomDb = -24.0f;

    // Equal ratios take equal widths. With the axis ending at 20000 Hz, 200 Hz lies a third of the
    // way along the 900 pixels, at x = 370.
    const auto xFor = [&] (double f) { return area.getX() + area.getWidth() * (float) (std::log (f / lowest) / std::log (highest / lowest)); };
    // Pixels count downwards, hence topDb - db. The 36 dB share 450 pixels, 12.5 each, which puts
    // 0 dB at y = 200.
    const auto yFor = [&] (double db) { return area.getY() + area.getHeight() * (float) ((topDb - db) / (topDb - bottomDb)); };

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xfffbfbfd));

    g.setFont (juce::Font (15.0f));
    g.setColour (juce::Colour (0xff33334d));
    g.drawText ("Morvent car response at " + juce::String (rate, 0) + " Hz (measured)",
                area.withY (12.0f).withHeight (26.0f).toNearestInt(), juce::Justification::centred);

    g.setFont (juce::Font (12.0f));

    // Multiples of 6 are exact in a float, so the loop reaches topDb and the comparison with 0.0f
    // below holds.
    for (auto db = bottomDb; db <= topDb; db += 6.0f)
    {
        const auto y = yFor (db);
        g.setColour (juce::Colour (db == 0.0f ? 0xff9a9ab0 : 0xffdedee8));
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        g.setColour (juce::Colour (0xff55556a));
        g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (4.0f, y - 8.0f, 60.0f, 16.0f).toNearestInt(),
                    juce::Justification::centredRight);
    }

    // Starts at 10, below the axis, because 20 to 90 Hz are multiples of that decade. The range
    // check drops 10 itself and whatever lies past the right edge.
    for (auto decade = 10.0; decade < highest; decade *= 10.0)
    {
        for (int multiple = 1; multiple < 10; ++multiple)
        {
            const auto f = decade * multiple;

            if (f < lowest || f > highest)
                continue;

            const auto x = xFor (f);
            const auto labelled = multiple == 1 || multiple == 2 || multiple == 5;
            g.setColour (juce::Colour (labelled ? 0xffcfcfdc : 0xffececf2));
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());

            if (labelled)
            {
                g.setColour (juce::Colour (0xff55556a));
                g.drawText (f >= 1000 ? juce::String ((int) (f / 1000)) + "k" : juce::String ((int) f),
                            juce::Rectangle<float> (x - 25.0f, area.getBottom() + 6.0f, 50.0f, 16.0f).toNearestInt(),
                            juce::Justification::centred);
            }
        }
    }

    g.setColour (juce::Colour (0xff55556a));
    g.drawText ("Frequency (Hz)", juce::Rectangle<float> (area.getX(), area.getBottom() + 26.0f, area.getWidth(), 18.0f).toNearestInt(),
                juce::Justification::centred);
    g.drawRect (area);

    juce::Path curve;

    for (int px = 0; px <= (int) area.getWidth(); ++px)
    {
        // The inverse of xFor: one point per pixel column, evenly spaced on the logarithmic axis.
        // Column 450 of 900 is the square root of 20 * 20000, about 632 Hz.
        const auto f = lowest * std::pow (highest / lowest, px / (double) area.getWidth());
        // Only the right channel is drawn. Clamping keeps a deep notch or a peak from leaving the
        // frame.
        const auto point = juce::Point<float> (xFor (f), yFor (juce::jlimit ((double) bottomDb, (double) topDb, magnitudeDb (1, f))));

        if (px == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (juce::Colour (0xff2a5bd7));
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved));

    // The picture goes to a temporary file first, so a failed write leaves an existing png as it
    // was.
    juce::TemporaryFile temporary (png);

    {
        // The inner block closes the stream before the temporary file is moved over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            throw RenderError ("cannot write " + describe (png));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + describe (png));
}
