// morvent_file_fuzzer_cases SEEDS REGRESSIONS: writes the file fuzzer's seeds,
// a small valid file of every format morvent-render reads, and its
// regression cases, the files of the faults it once had, made in code.

#include "AwkwardFiles.h"

#include <cstdio>
#include <iterator>
#include <string>

// Encodes one short signal into files and writes them to two folders given on the command line.
// The seeds are the plain signal in each listed format. The regression cases start from a
// ready-made list, to which a table of deliberately odd or damaged files is added, so that one
// loop saves both. The folder names are only joined with a slash and a file name.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: morvent_file_fuzzer_cases SEEDS REGRESSIONS\n");
        return 2;
    }

    // These reads rely on the argument count checked above.
    const std::string seeds = argv[1], regressions = argv[2];
    const auto values = awkward::signal (2400);
    const auto scratch = seeds + "/scratch";

    const struct { const char* name; int format; } formats[] = {
        { "16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },      { "f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8 },      { "32.wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32 },
        { "24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },    { "f64.aifc", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE },
        { "16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },    { "24.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24 },
        { "16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16 },      { "f32.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT },
        { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },  { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };

    for (const auto& f : formats)
        awkward::save (seeds + "/" + f.name, awkward::bySndfile (scratch, values, f.format));

    // A copy, so the NaN spoils one case while the others are still built from the untouched
    // signal.
    std::vector<float> withNan (values.begin(), values.end());
    withNan[301] = NAN;

    auto cases = awkward::pipedAndFloatWave64 (scratch, values);
    // A name gives the rate as the unsigned number in the header: 0xFFFF8044 is 4294934596, which
    // as a signed 32-bit int is -32700.
    const awkward::NamedFile faults[] = {
        { "10hz.wav", awkward::bySndfile (scratch, values, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10) },
        { "3hz.aiff", awkward::aiff (values, 3.0) },
        { "0hz.aiff", awkward::aiff (values, 0.0) },
        { "nan.wav", awkward::floatWav (withNan) },
        { "4294934596hz.w64", awkward::floatWave64 (values, 32, (int) 0xFFFF8044) },
        { "damaged.mp3", awkward::damagedMp3 (scratch, awkward::signal (48000), false) },
        { "cut.mp3", awkward::damagedMp3 (scratch, awkward::signal (48000), true) },
    };
    cases.insert (cases.end(), std::begin (faults), std::end (faults));

    for (const auto& c : cases)
        awkward::save (regressions + "/" + c.name, c.bytes);

    return 0;
}
