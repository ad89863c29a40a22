// Writing an output file, through libsndfile or as a plain float WAV,
// finished only by putting it in the place of the file it replaces.
#include "AudioOutput.h"

#include "FloatWavWriter.h"
#include "Interruption.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Kind = SampleFormat::Kind;

// The file a name stands for: a symbolic link's target, followed to its end.
juce::File followLinks (const juce::File& file)
{
    std::filesystem::path path = file.getFullPathName().toStdString();
    std::error_code error;

    // A relative target counts from the folder of the link that holds it. The limit of 40 ends a
    // ring of links, and a link to a file that does not exist yet still yields that file's name.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink (path, error); ++hops)
    {
        const auto target = std::filesystem::read_symlink (path, error);

        if (error)
            break;

        path = target.is_absolute() ? target : path.parent_path() / target;
    }

    return juce::File (juce::String (std::filesystem::absolute (path, error).lexically_normal().string()));
}

// Copies the finished file's bytes over the one it replaces, which keeps that
// file (its inode, and so its other names) and its permissions.
bool copyInto (const juce::File& from, const juce::File& to)
{
    // Opened without O_CREAT, as the file must already be there; O_TRUNC drops its old bytes but
    // keeps its inode.
    const auto in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const auto out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    auto ok = in >= 0 && out >= 0;
    std::vector<char> buffer (1 << 20);

    while (ok)
    {
        const auto got = ::read (in, buffer.data(), buffer.size());

        // Zero is the end of the file, a negative count an error.
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }

        // One write may take fewer bytes than it is given, so the rest is offered again until the
        // whole buffer has gone.
        for (ssize_t done = 0; ok && done < got;)
        {
            const auto written = ::write (out, buffer.data() + done, (size_t) (got - done));
            ok = written > 0;
            done += written;
        }
    }

    if (in >= 0)
        ::close (in);
    // Closing can be the first to report that earlier writes failed, so its result counts too.
    if (out >= 0 && ::close (out) != 0)
        ok = false;
    return ok;
}
} // namespace

// Owns the temporary file's descriptor. Once libsndfile has opened it, sf_close closes the
// descriptor as well, so it must be closed through sound or directly, not both.
struct AudioOutput::File
{
    int fd = -1;
    SNDFILE* sound = nullptr;
    std::unique_ptr<FloatWavWriter> floatWav;

    ~File()
    {
        if (sound != nullptr)
            sf_close (sound);
        else if (fd >= 0)
            ::close (fd);
    }

    // Closes the file, finishing it; false where it could not be finished.
    bool finish()
    {
        // The plain WAV writer works on the descriptor, so it finishes before that is closed. The
        // close calls stand before "&& ok" so that they run even when this step has failed.
        auto ok = floatWav == nullptr || floatWav->finish();

        if (sound != nullptr)
            ok = sf_close (sound) == 0 && ok;
        else
            ok = ::close (fd) == 0 && ok;

        // Cleared whatever the result, so that the destructor does not close the same handles
        // again.
        sound = nullptr;
        fd = -1;
        return ok;
    }
};

// The temporary file is made from the name behind the links, not the name given, so that the final
// rename stays within one folder and leaves a symbolic link in place.
AudioOutput::AudioOutput (const juce::File& t, double sampleRate, const OutputFormat& f)
    : target (t), replaced (followLinks (t)), format (f), temporary (replaced), sound (std::make_unique<File>())
{
    const auto folder = replaced.getParentDirectory();

    if (! folder.isDirectory())
        throw RenderError ("cannot write " + describe (target) + ": the folder " + describe (folder) + " does not exist");

    // Remembered before it is created, so that the file is at no moment on disk without being
    // registered.
    cleanupSlot = interruption::remember (temporary.getFile());

    // O_EXCL refuses a name already in use rather than opening somebody else's file.
    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
    {
        // Such folders as /proc exist but take no new files, and say so as
        // if the folder were missing.
        const auto reason = errno == ENOENT ? juce::String ("the folder " + describe (folder) + " does not take new files")
                                            : juce::String (std::strerror (errno));
        throw RenderError ("cannot write " + describe (target) + ": " + reason);
    }

    sound->fd = fd;

    if (format.plainFloatWav)
    {
        sound->floatWav = std::make_unique<FloatWavWriter> (fd, sampleRate, format.samples.bits);
    }
    else
    {
        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = 2;
        info.format = format.sndfileFormat;
        sound->sound = sf_open_fd (fd, SFM_WRITE, &info, SF_TRUE);

        if (sound->sound == nullptr)
            throw RenderError ("cannot write " + describe (target) + ": " + sf_strerror (nullptr));

        // A float file's PEAK chunk is libsndfile's own, which ffmpeg reads
        // past with a warning.
        sf_command (sound->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

        // A file named .wav becomes an ordinary WAV on closing if it is small enough for one;
        // under other names it stays RF64.
        if ((format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && target.getFileExtension().toLowerCase() == ".wav")
            sf_command (sound->sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }

    integers.resize ((size_t) fileBlockFrames * 2);
    floats.resize ((size_t) fileBlockFrames * 2);
    doubles.resize ((size_t) fileBlockFrames * 2);
}

// Undoes the constructor's steps in reverse: close, delete, forget. Without a commit this discards
// the render, and the file to be replaced has not been touched.
AudioOutput::~AudioOutput()
{
    sound.reset();
    temporary.deleteTemporaryFile();
    interruption::forget (cleanupSlot);
}

// Each piece is converted whole into the interleaved buffer of the output's sample type, then
// handed over in one call. Clipping adds up over all calls.
void AudioOutput::write (const AudioBlock& block)
{
    // The buffers hold fileBlockFrames frames, so a longer block goes in pieces: 40,000 frames as
    // 16,384, 16,384 and 7,232.
    for (int start = 0; start < block.numFrames; start += fileBlockFrames)
    {
        const auto n = juce::jmin (fileBlockFrames, block.numFrames - start);

        // What a sample is written as: its value as read where the processor
        // left it unchanged, else the processor's. The input is finite, so
        // only a level above what single precision holds makes it otherwise.
        const auto value = [&] (int c, int i)
        {
            const auto processed = block.samples[c][(size_t) i];
            const auto asRead = block.read[c][(size_t) i];

            if (! std::isfinite (processed))
                throw RenderError ("cannot write " + describe (target) + ": the input is so loud that the render goes beyond "
                                   "what floating point holds; lower --level");

            // Compared in single precision, because that is all the processor was given: 0.1 read
            // as a double and left alone comes back as the nearest float, and the double is
            // written.
            return processed == (float) asRead ? asRead : (double) processed;
        };

        // Counts samples, not frames, so a frame clipped in both channels adds two. The peak is
        // linear, with 1.0 as full scale.
        const auto clip = [&] (double magnitude)
        {
            ++clipped.samples;
            clipped.peak = juce::jmax (clipped.peak, magnitude);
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
                // At 16 bits scale is 32,768 and the range runs from -32,768 to 32,767, one step
                // less on the positive side.
                const auto scale = std::ldexp (1.0, bits - 1);
                const auto largest = scale - 1.0;

                for (int i = 0; i < n; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        // The limit of twice full scale keeps the conversion to a 64-bit integer
                        // in range for very loud samples, and still lies far enough out to be seen
                        // as clipping. The constant is the largest double below 0.5; adding 0.5
                        // itself could lift a value just under a half to 1.
                        const auto v = value (c, start + i) * scale;

                        // Rounded half away from zero, as std::round does,
                        // without its call.
                        auto q = (double) (juce::int64) (juce::jlimit (-2.0 * scale, 2.0 * scale, v)
                                                         + std::copysign (0.49999999999999994, v));

                        // Tested after rounding: at 16 bits a sample of 1.0 becomes 32,768, is
                        // counted and is written as 32,767, while -1.0 fits exactly.
                        if (q > largest || q < -scale)
                        {
                            // Taken from v, which is not limited, so the peak shows how far over
                            // the sample really was.
                            clip (std::abs (v) / scale);
                            q = juce::jlimit (-scale, largest, q);
                        }

                        // Multiplied rather than shifted because q may be negative. At 16 bits the
                        // factor is 65,536, which takes -32,768 to the lowest 32-bit integer; at
                        // 32 bits it is 1.
                        integers[(size_t) (2 * i + c)] = (int) q * (1 << (32 - bits));
                    }
                }

                written = sf_writef_int (sound->sound, integers.data(), n);
                break;
            }
            // Floating point holds levels above full scale, so nothing is limited or counted as
            // clipped here.
            case Kind::floating:
                if (format.samples.bits == 64)
                {
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                            doubles[(size_t) (2 * i + c)] = value (c, start + i);

                    // The plain writer only says whether it succeeded, so that is turned into a
                    // frame count for the check after the switch.
                    written = sound->floatWav != nullptr ? (sound->floatWav->write (doubles.data(), n) ? n : 0)
                                                         : sf_writef_double (sound->sound, doubles.data(), n);
                    break;
                }

                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        floats[(size_t) (2 * i + c)] = (float) value (c, start + i);

                written = sound->floatWav != nullptr ? (sound->floatWav->write (floats.data(), n) ? n : 0)
                                                     : sf_writef_float (sound->sound, floats.data(), n);
                break;
            case Kind::lossy:
                for (int i = 0; i < n; ++i)
                {
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto v = value (c, start + i);

                        // Only counted: the sample goes to the encoder at its full level. Exactly
                        // 1.0 does not count as over.
                        if (std::abs (v) > 1.0)
                            clip (std::abs (v));

                        floats[(size_t) (2 * i + c)] = (float) v;
                    }
                }

                written = sf_writef_float (sound->sound, floats.data(), n);
                break;
        }

        if (written != n)
            throw RenderError ("cannot write " + describe (target) + ": "
                               + (sound->sound != nullptr ? juce::String (sf_strerror (sound->sound)) : juce::String (std::strerror (errno))));
    }
}

// Finishes the temporary file before touching the one it replaces, so an error in finishing leaves
// the old file as it was.
void AudioOutput::commit()
{
    if (! sound->finish())
        throw RenderError ("cannot write " + describe (target) + ": the file could not be finished");

    const auto finished = temporary.getFile();
    struct stat existing {};
    const auto replacing = ::stat (replaced.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode);

    // A rename would give the new audio to this name only and leave the file's other hard links
    // with the old, so the bytes are copied into the shared file instead.
    if (replacing && existing.st_nlink > 1)
    {
        if (! copyInto (finished, replaced))
            throw RenderError ("cannot write " + describe (target) + ": the finished file could not be copied into it");

        // Unlike a rename, the copy leaves the temporary file behind.
        finished.deleteFile();
    }
    else
    {
        // Set before the rename, so that the file appears under its final name with the old
        // permissions already on it. The mask leaves out the bits that tell the file's type.
        if (replacing)
            ::chmod (finished.getFullPathName().toRawUTF8(), existing.st_mode & 07777);

        if (std::rename (finished.getFullPathName().toRawUTF8(), replaced.getFullPathName().toRawUTF8()) != 0)
            throw RenderError ("cannot write " + describe (target) + ": the finished file could not be moved into place ("
                               + juce::String (std::strerror (errno)) + ")");
    }

    // Forgotten only once the file is in place, so an interruption before that still finds it
    // registered. The -1 keeps the destructor from giving up the same slot twice.
    interruption::forget (cleanupSlot);
    cleanupSlot = -1;
}
