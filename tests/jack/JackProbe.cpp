// morvent-jack-probe: plays a file into a JACK client's inputs and records
// its outputs, and compares what it recorded, so that the standalone app can
// be held to morvent-render through JACK.
//
//   morvent-jack-probe play CLIENT IN.wav OUT.wav
//       IN (stereo) into CLIENT:in_1 and in_2 from the first period after
//       the ports are connected, CLIENT:out_1 and out_2 recorded for as long
//       and 16 periods more, written as 32-bit float WAV
//   morvent-jack-probe compare OUT.wav EXPECTED.wav FROM TO
//       exit status 0 when OUT, from some delay of at most 16,384 samples
//       on, holds EXPECTED's samples FROM to TO seconds exactly; prints the
//       delay, or the closest it came
//   morvent-jack-probe gain OUT.wav FROM TO FROM2 TO2
//       the level of OUT from FROM2 to TO2 seconds against FROM to TO, in dB

#include <jack/jack.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Plays a stereo file through a running JACK client and records what comes back, or measures
// recordings made that way. In play mode the main thread loads the file, sizes the recording and
// makes the connections, while JACK's callback moves the samples. Two atomic flags in Probe pass
// control between them: one starts the transfer, the other says that the recording is full. The
// compare and gain modes need no JACK server and work on files alone, with times in seconds turned
// into sample indices.
struct Audio
{
    int rate = 0;
    std::vector<float> left, right;
};

bool read (const char* path, Audio& audio)
{
    // libsndfile wants the format field to be 0 before it opens a file for reading, which the
    // empty braces ensure.
    SF_INFO info {};
    auto* file = sf_open (path, SFM_READ, &info);
    if (file == nullptr || info.channels != 2)
    {
        std::fprintf (stderr, "%s: not a stereo file\n", path);
        if (file != nullptr)
            sf_close (file);
        return false;
    }

    // The buffer holds two floats a frame, because libsndfile counts a frame as one sample of both
    // channels: 100 frames need 200 floats.
    std::vector<float> frames ((size_t) info.frames * 2);
    sf_readf_float (file, frames.data(), info.frames);
    sf_close (file);
    audio.rate = info.samplerate;
    audio.left.resize ((size_t) info.frames);
    audio.right.resize ((size_t) info.frames);
    for (size_t i = 0; i < (size_t) info.frames; ++i)
    {
        audio.left[i] = frames[2 * i];
        audio.right[i] = frames[2 * i + 1];
    }
    return true;
}

bool write (const char* path, const Audio& audio)
{
    SF_INFO info {};
    info.samplerate = audio.rate;
    info.channels = 2;
    // Float samples go out without rounding to integers, which matters because compare accepts
    // only a difference of exactly 0.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    auto* file = sf_open (path, SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    // The left channel's length decides how much is written, so the right channel must be at least
    // as long.
    std::vector<float> frames (audio.left.size() * 2);
    for (size_t i = 0; i < audio.left.size(); ++i)
    {
        frames[2 * i] = audio.left[i];
        frames[2 * i + 1] = audio.right[i];
    }
    sf_writef_float (file, frames.data(), (sf_count_t) audio.left.size());
    sf_close (file);
    return true;
}

// State shared between play and the JACK callback. It must outlive the activated client, since the
// callback holds a plain pointer to it.
struct Probe
{
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    const Audio* played = nullptr;
    Audio recorded;
    // play sets started and the callback sets done; neither is ever set back, so a Probe serves
    // one run.
    std::atomic<bool> started { false }, done { false };
    // Index of the current period's first sample, in both the played file and the recording. It
    // stays at 0 until started is set.
    size_t position = 0;

    // Runs once a period on JACK's thread. It only copies between JACK's buffers and vectors that
    // play has already sized, so it allocates nothing here.
    static int process (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);
        float* toClient[2] = { static_cast<float*> (jack_port_get_buffer (p.out[0], n)), static_cast<float*> (jack_port_get_buffer (p.out[1], n)) };
        const float* fromClient[2] = { static_cast<float*> (jack_port_get_buffer (p.in[0], n)), static_cast<float*> (jack_port_get_buffer (p.in[1], n)) };

        for (jack_nframes_t i = 0; i < n; ++i)
        {
            // The same index serves both directions, so a client without delay would have its
            // output recorded at the index of the input that caused it.
            const auto k = p.position + i;
            const auto playing = p.started && k < p.played->left.size();
            // Output buffers must be filled in every period, so silence is written before the
            // start and after the file's end.
            toClient[0][i] = playing ? p.played->left[k] : 0.0f;
            toClient[1][i] = playing ? p.played->right[k] : 0.0f;

            if (p.started && k < p.recorded.left.size())
            {
                p.recorded.left[k] = fromClient[0][i];
                p.recorded.right[k] = fromClient[1][i];
            }
        }

        if (p.started)
        {
            p.position += n;
            // With 48,000 samples recorded and 4,096 extra in periods of 256, position reaches
            // 52,096 after 203.5 periods, so done is set at the end of the 204th; the index check
            // above drops what is past the end.
            if (p.position >= p.recorded.left.size())
                p.done = true;
        }

        return 0;
    }
};

int play (const char* client, const char* inPath, const char* outPath)
{
    Audio input;
    if (! read (inPath, input))
        return 1;

    jack_status_t status {};
    // With this option the open fails when no server is running, instead of launching one.
    auto* jack = jack_client_open ("morvent-jack-probe", JackNoStartServer, &status);
    if (jack == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }

    Probe probe;
    probe.played = &input;
    // The extra periods catch output that the client delivers late. With periods of 256 samples
    // they add 4,096.
    const auto extra = (size_t) jack_get_buffer_size (jack) * 16;
    probe.recorded.rate = (int) jack_get_sample_rate (jack);
    probe.recorded.left.assign (input.left.size() + extra, 0.0f);
    probe.recorded.right.assign (input.left.size() + extra, 0.0f);

    // Samples are passed on one for one without resampling, so the two rates have to agree.
    if (probe.recorded.rate != input.rate)
    {
        std::fprintf (stderr, "JACK runs at %d Hz, the file is at %d Hz\n", probe.recorded.rate, input.rate);
        return 1;
    }

    for (int c = 0; c < 2; ++c)
    {
        // An output port of the probe feeds an input of the client, and the other way round, hence
        // the names to_ and from_.
        probe.out[c] = jack_port_register (jack, ("to_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.in[c] = jack_port_register (jack, ("from_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    // JACK takes a process callback only while the client is inactive, and connects ports only
    // once it is active, so this order matters.
    jack_set_process_callback (jack, Probe::process, &probe);
    jack_activate (jack);

    auto connected = true;
    for (int c = 0; c < 2; ++c)
    {
        const auto n = std::to_string (c + 1);
        // The call stands before "&& connected", so each connection is still tried after an
        // earlier one has failed.
        connected = jack_connect (jack, jack_port_name (probe.out[c]), (std::string (client) + ":in_" + n).c_str()) == 0 && connected;
        connected = jack_connect (jack, (std::string (client) + ":out_" + n).c_str(), jack_port_name (probe.in[c])) == 0 && connected;
    }

    if (! connected)
    {
        std::fprintf (stderr, "cannot connect to %s's in_1, in_2, out_1 and out_2\n", client);
        jack_client_close (jack);
        return 1;
    }

    // A period of silence first, so that the connections are in place.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    probe.started = true;

    const auto seconds = (double) probe.recorded.left.size() / probe.recorded.rate;
    // Waits for the recording's own length plus 10 seconds, counted in sleeps of 10 ms, so a
    // stalled server cannot hang the probe. 96,000 samples at 48,000 Hz allow 12,000 ms.
    for (int waited = 0; ! probe.done && waited < (int) (seconds * 1000.0) + 10000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // Once the client is deactivated the callback no longer runs, so the recording can be read
    // without sharing it.
    jack_deactivate (jack);
    jack_client_close (jack);

    if (! probe.done)
    {
        std::fprintf (stderr, "the recording did not finish\n");
        return 1;
    }

    return write (outPath, probe.recorded) ? 0 : 1;
}

int compare (const char* outPath, const char* expectedPath, double from, double to)
{
    Audio out, expected;
    if (! read (outPath, out) || ! read (expectedPath, expected))
        return 1;

    // Seconds become indices into EXPECTED: 0.5 to 2 at 48,000 Hz is 24,000 up to but not
    // including 96,000, or less if the file ends sooner.
    const auto first = (size_t) (from * expected.rate), last = std::min (expected.left.size(), (size_t) (to * expected.rate));
    auto closest = INFINITY;
    size_t closestDelay = 0;

    // The second condition keeps every read inside OUT. If OUT is too short even at delay 0,
    // closest stays infinite and the result is 1.
    for (size_t delay = 0; delay <= 16384 && last + delay <= out.left.size(); ++delay)
    {
        float worst = 0.0f;
        // A delay is given up as soon as its worst difference exceeds the best so far, which keeps
        // trying thousands of delays cheap.
        for (size_t i = first; i < last && worst <= closest; ++i)
            worst = std::max ({ worst, std::abs (out.left[i + delay] - expected.left[i]), std::abs (out.right[i + delay] - expected.right[i]) });

        if (worst < closest)
        {
            closest = worst;
            closestDelay = delay;
        }

        if (worst == 0.0f)
            break;
    }

    std::printf ("delay %zu samples, largest difference %g\n", closestDelay, (double) closest);
    return closest == 0.0f ? 0 : 1;
}

// Mean square over both channels, a power and not an amplitude. The divisor is at least 1, so an
// empty range gives 0 instead of dividing by 0.
double level (const Audio& audio, double from, double to)
{
    double sum = 0.0;
    const auto first = (size_t) (from * audio.rate), last = std::min (audio.left.size(), (size_t) (to * audio.rate));
    for (auto i = first; i < last; ++i)
        sum += (double) audio.left[i] * audio.left[i] + (double) audio.right[i] * audio.right[i];
    return sum / (double) std::max<size_t> (1, 2 * (last - first));
}

int gain (const char* path, double from, double to, double from2, double to2)
{
    Audio audio;
    if (! read (path, audio))
        return 1;

    // Powers take a factor of 10, not 20: halving the amplitude makes the ratio 0.25, printed as
    // -6.021.
    std::printf ("%.3f\n", 10.0 * std::log10 (level (audio, from2, to2) / level (audio, from, to)));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The counts below include the program's name, so play with its three arguments has argc 5.
    // Anything else falls through to status 2, apart from the 1 of a failed run.
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "play" && argc == 5)
        return play (argv[2], argv[3], argv[4]);
    if (command == "compare" && argc == 6)
        return compare (argv[2], argv[3], std::atof (argv[4]), std::atof (argv[5]));
    if (command == "gain" && argc == 7)
        return gain (argv[2], std::atof (argv[3]), std::atof (argv[4]), std::atof (argv[5]), std::atof (argv[6]));

    std::fprintf (stderr, "usage: see the opening of JackProbe.cpp\n");
    return 2;
}
