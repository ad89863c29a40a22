// morvent-render: the plug-in's processing as a command-line tool, for car-check
// bounces without a DAW, a measured response curve, and a demo to listen to.

#include "AudioFiles.h"
#include "BatchRender.h"
#include "Demo.h"
#include "FileRender.h"
#include "Interruption.h"
#include "Progress.h"
#include "Response.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
// Turns the command line into one of four jobs: the demo when there are no arguments, a measured
// response, a folder of renders, or a single render. The run function parses the options into one
// RenderSettings, checks which of them may go together, and hands the work to the functions of the
// other headers. Faults travel as exceptions up to main, which alone turns them into a message and
// an exit status. This text states the option ranges and defaults by hand, so it has to change
// along with the checks in run.
const char* const helpText = R"(Usage:
  morvent-render [OPTIONS] INPUT OUTPUT
  morvent-render [OPTIONS] INPUT... --out-dir DIR
  morvent-render --response [--rate HZ] [--plot FILE.png]
  morvent-render
  morvent-render --help | --version

Renders audio through Morvent's car response exactly as a plug-in host would.

  INPUT OUTPUT     INPUT is a mono or stereo file: WAV (8 to 32-bit integer,
                   32 or 64-bit float, RF64, W64), AIFF, AIFF-C, FLAC, CAF, Ogg
                   Vorbis, Opus or MP3, at any sample rate. Mono is rendered
                   as the same signal on both channels; the output is stereo.
                   OUTPUT is written in the format its extension names (.wav,
                   .aiff, .flac, .caf, .w64, .rf64, .ogg, .opus, .mp3) at the
                   input's sample rate. A lossless output keeps the input's
                   sample format and bit depth where it can hold them, and
                   otherwise takes 24-bit integers; a .wav past 4 GB is
                   written as RF64. The file appears only when the render has
                   finished; the input is never changed.
  INPUT... --out-dir DIR
                   renders each INPUT into DIR under its own name, several at
                   once; a file that fails is reported and the others go on
  --level DB       output level in dB, -24 to +24 (default 0); applied to the
                   whole file from the first sample, with no ramp
  --match-loudness sets the level so that the output's integrated loudness
                   (EBU R128) is the input's, and prints the level applied
  --off            power off: no car response, only the output level
  --block N        processing block size in samples (default 512)
  --format int|float
                   the sample format of a lossless output
  --bits N         its bits per sample: 8, 16, 24 or 32 for integers, 32 or
                   64 for floats (alone, 64 means float and less than 32 int)

  --response       print the car response in dB at the standard third-octave
                   frequencies, measured by running an impulse through the
                   processor
  --rate HZ        sample rate for --response (default 48000)
  --plot FILE.png  also draw the response curve as a picture

With no arguments, renders a short built-in demo song into the current folder
twice, with and without the car response, at equal loudness, so you can hear
the difference.

An integer output that clips is written all the same, with a warning saying
how to avoid it. On a terminal, a render longer than a second shows its
progress.

Exit status: 0 on success, 1 when a render fails, 2 for a usage error.
)";

// A type of its own lets main tell a mistyped command, which exits with 2 and points to --help,
// from a failed render, which exits with 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Takes the whole text as a number or throws. The strtod function stops at the first character it
// cannot use, so "12dB" leaves end at the "d" and is refused, as are "nan" and an overflowing
// "1e999", which comes back infinite.
double parseNumber (const juce::String& option, const juce::String& text)
{
    // Kept in a named variable because end points into its buffer and is compared with it below.
    const auto s = text.trim().toStdString();
    char* end = nullptr;
    const auto value = std::strtod (s.c_str(), &end);

    if (s.empty() || end != s.c_str() + s.size() || ! std::isfinite (value))
        throw UsageError (option.toStdString() + " needs a finite number, not '" + text.toStdString() + "'");

    return value;
}

// Returns the exit status, or throws UsageError for arguments that do not fit together. The checks
// on combinations wait until the loop has seen everything, so the order of options does not
// matter.
int run (const juce::StringArray& args)
{
    if (args.isEmpty())
        return renderDemo (juce::File::getCurrentWorkingDirectory());

    RenderSettings settings;
    bool response = false, levelGiven = false;
    // Left empty until --rate is given, so that a rate without --response can be refused even when
    // it equals the default.
    std::optional<double> rate;
    juce::String plot, outDir;
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Steps i past the value so that the loop does not read it again as an option or a file.
        // The next argument is taken whatever it looks like, which lets "--level -6" work; arg
        // still refers to the option itself, for the messages.
        const auto value = [&]
        {
            if (i + 1 >= args.size())
                throw UsageError (arg.toStdString() + " needs a value");
            return args[++i];
        };

        // Acts at once: later arguments are not looked at, but a bad one before it has already
        // thrown.
        if (arg == "--help" || arg == "-h")
        {
            std::cout << helpText;
            return 0;
        }

        if (arg == "--version")
        {
            std::cout << "morvent-render " << MORVENT_VERSION << "\n";
            return 0;
        }

        if (arg == "--level")
        {
            const auto db = parseNumber (arg, value());

            if (db < -24.0 || db > 24.0)
                throw UsageError ("--level must lie from -24 to +24 dB, not " + juce::String (db).toStdString());

            settings.levelDb = (float) db;
            // Remembered apart from the level, since an explicit "--level 0" could not be told
            // from the default when --match-loudness is checked.
            levelGiven = true;
        }
        else if (arg == "--match-loudness")
            settings.matchLoudness = true;
        else if (arg == "--off")
            settings.enabled = false;
        else if (arg == "--block")
        {
            const auto text = value();
            const auto n = parseNumber (arg, text);

            // The shift binds before the comparison, so the limit is 1048576. Comparing with floor
            // refuses 512.5, and checking the range first keeps the cast to int below from
            // overflowing.
            if (n < 1 || n > 1 << 20 || n != std::floor (n))
                throw UsageError ("--block needs a whole number of samples from 1 to 1048576, not '" + text.toStdString() + "'");

            settings.blockSize = (int) n;
        }
        else if (arg == "--format")
        {
            const auto text = value();

            if (text == "int")
                settings.samples.kind = SampleFormat::Kind::integer;
            else if (text == "float")
                settings.samples.kind = SampleFormat::Kind::floating;
            else
                throw UsageError ("--format is int or float, not '" + text.toStdString() + "'");
        }
        else if (arg == "--bits")
        {
            const auto text = value();
            const auto n = parseNumber (arg, text);

            // Only the depth is checked here, as --format may still follow. A pair that does not
            // exist, such as 8-bit floats, is left to OutputFormat::forFile.
            if (n != 8 && n != 16 && n != 24 && n != 32 && n != 64)
                throw UsageError ("--bits is 8, 16, 24, 32 or 64, not '" + text.toStdString() + "'");

            settings.samples.bits = (int) n;
        }
        else if (arg == "--out-dir")
            outDir = value();
        else if (arg == "--response")
            response = true;
        else if (arg == "--rate")
        {
            rate = parseNumber (arg, value());

            if (*rate < lowestRate || *rate > highestRate)
                throw UsageError (std::string ("--rate must lie from ") + renderableRates);
        }
        else if (arg == "--plot")
            plot = value();
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw UsageError ("unknown option " + arg.toStdString());
        else
            files.add (arg);
    }

    // When both were given without --response, the message names --rate.
    if (! response && (rate || plot.isNotEmpty()))
        throw UsageError (std::string (rate ? "--rate" : "--plot") + " goes with --response");

    if (response)
    {
        if (! files.isEmpty() || outDir.isNotEmpty())
            throw UsageError ("--response takes no INPUT or OUTPUT");

        const MeasuredResponse measured (rate.value_or (48000.0));
        std::cout << measured.table();

        if (plot.isNotEmpty())
        {
            // A relative name is taken from the current folder, while getChildFile returns an
            // absolute path as it stands.
            const auto png = juce::File::getCurrentWorkingDirectory().getChildFile (plot);
            measured.plot (png);
            std::cout << "Plot written to " << png.getFullPathName() << "\n";
        }

        return 0;
    }

    // Both options would decide the same gain, so neither is allowed to win silently.
    if (settings.matchLoudness && levelGiven)
        throw UsageError ("--match-loudness sets the level itself; leave out --level");

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (outDir.isNotEmpty())
    {
        if (files.isEmpty())
            throw UsageError ("--out-dir needs at least one INPUT");

        juce::Array<juce::File> inputs;

        for (const auto& name : files)
            inputs.add (cwd.getChildFile (name));

        // One false result for the folder becomes exit status 1.
        return renderIntoFolder (inputs, cwd.getChildFile (outDir), settings) ? 0 : 1;
    }

    if (files.size() != 2)
        throw UsageError (files.size() < 2 ? "expected INPUT and OUTPUT"
                                           : "expected one INPUT and one OUTPUT; for several inputs give --out-dir DIR");

    const auto input = cwd.getChildFile (files[0]);
    const auto output = cwd.getChildFile (files[1]);
    RenderReport report;

    {
        // The inner block ends the Progress object's life before the lines below are printed, and
        // also when renderFile throws. The renderer reports through the pointer to done, so
        // progress must outlive the call.
        Progress progress (framesToRender (input, settings));
        report = renderFile (input, output, settings, &progress.done);
    }

    if (const auto line = loudnessLine (output, report); line.isNotEmpty())
        std::cout << line << "\n";

    // Goes to stderr, apart from the loudness line on stdout, and leaves the exit status at 0
    // because the output has been written.
    if (const auto warning = clippingWarning (output, report); warning.isNotEmpty())
        std::cerr << "morvent-render: " << warning << "\n";

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // Installed before run, so that the handling is in place before a render begins.
    interruption::removeTemporaryFilesOnSignals();

    juce::StringArray args;

    // Starts at 1 to leave out the program's name. Decoding as UTF-8 keeps file names with
    // accented letters intact.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // UsageError has to be caught before std::exception, its base; in the other order a usage
        // error would exit with 1 and lose the hint about --help.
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
