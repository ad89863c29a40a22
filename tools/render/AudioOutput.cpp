// Writing an output file through libsndfile, finished only by a rename.
#include "AudioOutput.h"

#include "Interruption.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using Kind = SampleFormat::Kind;
} // namespace

struct AudioOutput::File
{
    SNDFILE* sound = nullptr;

    ~File()
    {
        if (sound != nullptr)
            sf_close (sound);
    }
};

AudioOutput::AudioOutput (const juce::File& t, double sampleRate, const OutputFormat& f)
    : target (t), format (f), temporary (t), sound (std::make_unique<File>())
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        throw RenderError ("cannot write " + describe (target) + ": the folder " + describe (folder) + " does not exist");

    cleanupSlot = interruption::remember (temporary.getFile());

    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
    {
        // Such folders as /proc exist but take no new files, and say so as
        // if the folder were missing.
        const auto reason = errno == ENOENT ? juce::String ("the folder " + describe (folder) + " does not take new files")
                                            : juce::String (std::strerror (errno));
        throw RenderError ("cannot write " + describe (target) + ": " + reason);
    }

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = 2;
    info.format = format.sndfileFormat;
    sound->sound = sf_open_fd (fd, SFM_WRITE, &info, SF_TRUE);

    if (sound->sound == nullptr)
    {
        ::close (fd);
        throw RenderError ("cannot write " + describe (target) + ": " + sf_strerror (nullptr));
    }

    if ((format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && target.getFileExtension().toLowerCase() == ".wav")
        sf_command (sound->sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);

    integers.resize ((size_t) fileBlockFrames * 2);
    floats.resize ((size_t) fileBlockFrames * 2);
    doubles.resize ((size_t) fileBlockFrames * 2);
}

AudioOutput::~AudioOutput()
{
    sound.reset();
    temporary.deleteTemporaryFile();
    interruption::forget (cleanupSlot);
}

void AudioOutput::write (const AudioBlock& block)
{
    for (int start = 0; start < block.numFrames; start += fileBlockFrames)
    {
        const auto n = juce::jmin (fileBlockFrames, block.numFrames - start);

        // What a sample is written as: its value as read where the processor
        // left it unchanged, else the processor's.
        const auto value = [&] (int c, int i)
        {
            const auto processed = block.samples[c][(size_t) i];
            const auto asRead = block.read[c][(size_t) i];
            return processed == (float) asRead ? asRead : (double) processed;
        };

        sf_count_t written = 0;

        switch (format.samples.kind)
        {
            case Kind::integer:
            {
                // Rounded at the output's own depth and handed over
                // left-aligned, so samples read from a file of that depth go
                // back unchanged.
                const auto bits = format.samples.bits;
                const auto scale = std::ldexp (1.0, bits - 1);
                const auto largest = scale - 1.0;

                for (int i = 0; i < n; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto v = value (c, start + i) * scale;

                        // Rounded half away from zero, as std::round does,
                        // without its call.
                        auto q = (double) (juce::int64) (juce::jlimit (-2.0 * scale, 2.0 * scale, v)
                                                         + std::copysign (0.49999999999999994, v));

                        if (q > largest || q < -scale)
                        {
                            ++clipped.samples;
                            clipped.peak = juce::jmax (clipped.peak, std::abs (v) / scale);
                            q = juce::jlimit (-scale, largest, q);
                        }

                        integers[(size_t) (2 * i + c)] = (int) q * (1 << (32 - bits));
                    }
                }

                written = sf_writef_int (sound->sound, integers.data(), n);
                break;
            }
            case Kind::floating:
                if (format.samples.bits == 64)
                {
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                            doubles[(size_t) (2 * i + c)] = value (c, start + i);

                    written = sf_writef_double (sound->sound, doubles.data(), n);
                    break;
                }
                [[fallthrough]];
            case Kind::lossy:
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        floats[(size_t) (2 * i + c)] = (float) value (c, start + i);

                written = sf_writef_float (sound->sound, floats.data(), n);
                break;
        }

        if (written != n)
            throw RenderError ("cannot write " + describe (target) + ": " + sf_strerror (sound->sound));
    }
}

void AudioOutput::commit()
{
    const auto failed = sf_close (sound->sound) != 0;
    sound->sound = nullptr;

    if (failed)
        throw RenderError ("cannot write " + describe (target) + ": the file could not be finished");

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + describe (target) + ": the finished file could not be moved into place");

    interruption::forget (cleanupSlot);
    cleanupSlot = -1;
}
