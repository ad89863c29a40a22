// morvent-render: the plug-in's processing as a command-line tool, for car-check
// bounces without a DAW, a measured response curve, and a demo to listen to.

#include "AudioFiles.h"
#include "Demo.h"
#include "FileRender.h"
#include "Response.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
const char* const helpText = R"(Usage:
  morvent-render [--level DB] [--off] [--block N] INPUT OUTPUT
  morvent-render --response [--rate HZ] [--plot FILE.png]
  morvent-render
  morvent-render --help

Renders audio through Morvent's car response exactly as a plug-in host would.

  INPUT OUTPUT     INPUT is a stereo WAV, AIFF or FLAC file at any sample rate.
                   OUTPUT is written in the format its extension names (.wav,
                   .aif/.aiff or .flac) at the input's sample rate and bit depth
                   (float WAV stays float; a depth the format lacks becomes the
                   nearest one it has). The file appears only when the render
                   has succeeded; the input is never changed.
  --level DB       output level in dB, -24 to +24 (default 0); applied to the
                   whole file from the first sample, with no ramp
  --off            power off: no car response, only the output level
  --block N        processing block size in samples (default 512)

  --response       print the car response in dB at the standard third-octave
                   frequencies, measured by running an impulse through the
                   processor
  --rate HZ        sample rate for --response (default 48000)
  --plot FILE.png  also draw the response curve as a picture

With no arguments, renders a short built-in demo song into the current folder
twice, with and without the car response, so you can hear the difference.

Exit status: 0 on success, 1 when the render fails, 2 for a usage error.
)";

// A separate type lets main() tell a wrong command line, status 2, from a failed render, status 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Accepts the text only if strtod consumes all of it, so "12abc" is refused, while blanks around
// the number are trimmed first. strtod also understands "nan" and "inf", which would slip through
// later range comparisons or casts, hence the finite check.
double parseNumber (const juce::String& option, const juce::String& text)
{
    const auto s = text.trim().toStdString();
    char* end = nullptr;
    const auto value = std::strtod (s.c_str(), &end);

    if (s.empty() || end != s.c_str() + s.size() || ! std::isfinite (value))
        throw UsageError (option.toStdString() + " needs a finite number, not '" + text.toStdString() + "'");

    return value;
}

// The song is saved as a real WAV file and then rendered twice by renderFile(), so the demo takes
// the same path as a user's file. The temporary song is deleted on return; the two results stay in
// the current folder and replace earlier ones of the same name.
int runDemo()
{
    constexpr double sampleRate = 48000.0;
    const auto folder = juce::File::getCurrentWorkingDirectory();
    const auto car = folder.getChildFile ("morvent-demo-car.wav");
    const auto flat = folder.getChildFile ("morvent-demo-flat.wav");

    juce::TemporaryFile song (".wav");
    const auto song48k = makeDemoSong (sampleRate);
    {
        // The enclosing braces matter: leaving them destroys the writer, which completes the WAV
        // header and closes the file before renderFile() opens it.
        auto stream = std::make_unique<juce::FileOutputStream> (song.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

        if (writer == nullptr)
            throw RenderError ("cannot write the demo song to " + describe (song.getFile()));

        // The writer owns the stream from here. Releasing it before the null check would leak it
        // on failure.
        stream.release();
        writer->writeFromAudioSampleBuffer (song48k, 0, song48k.getNumSamples());
    }

    // Empty braces mean the defaults of RenderSettings: enabled, 0 dB and blocks of 512. The
    // second call differs only in being disabled, so the two files can be compared directly.
    renderFile (song.getFile(), car, {});
    renderFile (song.getFile(), flat, { false, 0.0f, 512 });

    std::cout << "Rendered the built-in demo song (" << juce::String (song48k.getNumSamples() / sampleRate, 1)
              << " s, 48 kHz, 24-bit) into " << folder.getFullPathName() << ":\n"
              << "  " << car.getFullPathName() << "   through the car response\n"
              << "  " << flat.getFullPathName() << "  power off, as the mix sounds without it\n"
              << "Play them one after the other to hear the difference.\n";
    return 0;
}

// Reads the whole command line before starting any work, so options may come before, between or
// after the file names and a late mistake costs no render. Help is the exception: it returns as
// soon as it is met. A repeated option takes its last value.
int run (const juce::StringArray& args)
{
    if (args.isEmpty())
        return runDemo();

    RenderSettings settings;
    bool response = false;
    double rate = 48000.0;
    juce::String plot;
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        // Bound to the option itself, so it still names that option in messages after value() has
        // moved i on.
        const auto& arg = args[i];
        // Takes the next argument whatever it looks like and advances i past it. That is why
        // "--level -6" reads -6 as the level and not as an unknown option.
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                throw UsageError (arg.toStdString() + " needs a value");
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            std::cout << helpText;
            return 0;
        }

        if (arg == "--level")
        {
            const auto db = parseNumber (arg, value());

            if (db < -24.0 || db > 24.0)
                throw UsageError ("--level must lie from -24 to +24 dB, not " + juce::String (db).toStdString());

            settings.levelDb = (float) db;
        }
        else if (arg == "--off")
            settings.enabled = false;
        else if (arg == "--block")
        {
            const auto text = value();
            const auto n = parseNumber (arg, text);

            // Tested while still a double, so the cast below cannot overflow or drop a fraction:
            // 512.5 is refused, and the upper limit 1 << 20 is 1048576.
            if (n < 1 || n > 1 << 20 || n != std::floor (n))
                throw UsageError ("--block needs a whole number of samples from 1 to 1048576, not '" + text.toStdString() + "'");

            settings.blockSize = (int) n;
        }
        else if (arg == "--response")
            response = true;
        else if (arg == "--rate")
        {
            rate = parseNumber (arg, value());

            if (rate < 8000.0 || rate > 768000.0)
                throw UsageError ("--rate must lie from 8000 to 768000 Hz");
        }
        else if (arg == "--plot")
            plot = value();
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw UsageError ("unknown option " + arg.toStdString());
        else
            files.add (arg);
    }

    // Handled before the file count is checked, because this mode needs no files at all.
    if (response)
    {
        if (! files.isEmpty())
            throw UsageError ("--response takes no INPUT or OUTPUT");

        // One measurement serves both the table and the plot, so the two always agree.
        const MeasuredResponse measured (rate);
        std::cout << measured.table();

        if (plot.isNotEmpty())
        {
            // Relative names are resolved against the current folder; an absolute path is kept as
            // it is.
            const auto png = juce::File::getCurrentWorkingDirectory().getChildFile (plot);
            measured.plot (png);
            std::cout << "Plot written to " << png.getFullPathName() << "\n";
        }

        return 0;
    }

    if (files.size() != 2)
        throw UsageError ("expected INPUT and OUTPUT (see --help)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    renderFile (cwd.getChildFile (files[0]), cwd.getChildFile (files[1]), settings);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Keeps the framework's message system alive until run() has returned and its objects, the
    // processor among them, are gone.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    // Starts at 1 to skip the program's name. Decoding as UTF-8 keeps file names with non-ASCII
    // characters intact.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // UsageError is itself a std::exception, so its handler has to come first or wrong usage would
    // end with status 1. Messages go to stderr, leaving stdout for results.
    try
    {
        return run (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "morvent-render: " << e.what() << " (see morvent-render --help)\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "morvent-render: " << e.what() << "\n";
        return 1;
    }
}
