// A small LV2 host that times Morvent against other equalisers doing the
// same kind of work: sixteen (or as many as they have) stereo filter stages.
// Each plug-in processes the same stereo noise in blocks of 64 and 512;
// the plug-ins take turns round after round, and each turn is timed in the
// thread's CPU time. Prints medians and each peer's ratio to Morvent, taken
// within the same round.
//
//   morvent_peer_benchmark [--seconds S] [--rounds R]      (LV2_PATH names where to look)

#include "Lv2Host.h"

#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

// One plug-in to time, found by its URI. Ports left out of the settings are not given a value
// here.
struct Peer
{
    std::string name;
    std::string uri;
    std::map<std::string, float> settings; // control port symbol -> value
};

// The car response's stages, set up as each peer's bands allow.
std::vector<Peer> peers()
{
    // Morvent has to stay first in the returned list, because main divides the time at index 0 by
    // each peer's time.
    Peer morvent { "Morvent", "https://quelmaraudio.com/plugins/morvent", {} };

    // LSP: band types 1 bell, 2 high-pass, 3 high shelf, 5 low shelf; gains are factors.
    Peer lsp { "LSP Parametric Equalizer x16 Stereo", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", { { "mode", 0 } } };
    struct Band { float type, frequency, q, gainDb; };
    // Sixteen entries, one for each pass of the loop below; a band added or removed here needs
    // that bound changed too. The position in the table becomes the number in the port symbols,
    // from ft_0 to ft_15.
    const Band bands[] = { { 2, 26, 0.71f, 0 },     { 5, 135, 1, 2.2f },    { 1, 130, 2.6f, -5.3f },  { 1, 314, 1.67f, -19.2f },
                           { 1, 945, 5, -19.3f },   { 1, 2460, 1.7f, -2.7f }, { 3, 13300, 1, 2.6f },   { 5, 43.8f, 1, -4.5f },
                           { 1, 87, 0.6f, 7 },      { 1, 264, 3.1f, 5.8f },  { 1, 1010, 2.1f, 7.5f },  { 1, 8800, 2.1f, -6.5f },
                           { 3, 10900, 1, 7.6f },   { 5, 90, 1, -2.5f },     { 1, 84.5f, 0.6f, -2.4f }, { 3, 7100, 1, -2.4f } };

    for (size_t i = 0; i < 16; ++i)
    {
        const auto n = std::to_string (i);
        lsp.settings["ft_" + n] = bands[i].type;
        lsp.settings["f_" + n] = bands[i].frequency;
        lsp.settings["q_" + n] = bands[i].q;
        // Decibels become an amplitude factor: -19.2 dB gives 10^(-0.96), about 0.11, and the
        // high-pass entry's 0 dB gives 1.
        lsp.settings["g_" + n] = std::pow (10.0f, bands[i].gainDb / 20.0f);
    }

    // fil4: high-pass, low shelf, four bells, high shelf (low-pass off).
    Peer fil4 { "x42 fil4 stereo", "http://gareus.org/oss/lv2/fil4#stereo",
                { { "enable", 1 }, { "HighPass", 1 }, { "HPfreq", 26 }, { "HPQ", 0.71f }, { "LowPass", 0 },
                  { "LSsec", 1 }, { "LSfreq", 135 }, { "LSq", 1 }, { "LSgain", 2.2f },
                  { "sec1", 1 }, { "freq1", 130 }, { "q1", 2.6f }, { "gain1", -5.3f },
                  { "sec2", 1 }, { "freq2", 314 }, { "q2", 1.67f }, { "gain2", -18 },
                  { "sec3", 1 }, { "freq3", 945 }, { "q3", 5 }, { "gain3", -18 },
                  { "sec4", 1 }, { "freq4", 2460 }, { "q4", 1.7f }, { "gain4", -2.7f },
                  { "HSsec", 1 }, { "HSfreq", 13300 }, { "HSq", 1 }, { "HSgain", 2.6f } } };

    // Calf: high-pass, low and high shelf, eight bells (low-pass off); levels are factors.
    Peer calf { "Calf Equalizer 12 Band", "http://calf.sourceforge.net/plugins/Equalizer12Band",
                { { "hp_active", 1 }, { "hp_freq", 26 }, { "lp_active", 0 },
                  { "ls_active", 1 }, { "ls_freq", 135 }, { "ls_level", 1.288f },
                  { "hs_active", 1 }, { "hs_freq", 13300 }, { "hs_level", 1.349f } } };
    // Only the bells, since the shelves and the high-pass have ports of their own above. The type
    // field is not read for this peer.
    const Band bells[] = { { 1, 130, 2.6f, -5.3f }, { 1, 314, 1.67f, -19.2f }, { 1, 945, 5, -19.3f }, { 1, 2460, 1.7f, -2.7f },
                           { 1, 87, 0.6f, 7 },      { 1, 264, 3.1f, 5.8f },    { 1, 1010, 2.1f, 7.5f }, { 1, 8800, 2.1f, -6.5f } };

    for (size_t i = 0; i < 8; ++i)
    {
        // These ports count from 1, so the first bell sets p1_active, p1_freq, p1_q and p1_level.
        const auto p = "p" + std::to_string (i + 1) + "_";
        calf.settings[p + "active"] = 1;
        calf.settings[p + "freq"] = bells[i].frequency;
        calf.settings[p + "q"] = bells[i].q;
        calf.settings[p + "level"] = std::pow (10.0f, bells[i].gainDb / 20.0f);
    }

    return { morvent, lsp, fil4, calf };
}

// A peer measured doing nothing would flatter it.
void checkProcessing (const std::string& name, const std::vector<float>* input, const std::vector<float>* output)
{
    // The largest deviation of any sample on either channel, so a single clearly changed sample is
    // enough to pass.
    auto difference = 0.0;

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
        {
            // This test has to come before the maximum: std::max keeps its first argument when the
            // second is NaN, so a NaN would otherwise go unnoticed.
            if (! std::isfinite (output[c][i]))
                throw std::runtime_error (name + " gave a non-finite sample");
            difference = std::max (difference, (double) std::abs (output[c][i] - input[c][i]));
        }

    // The noise reaches 0.5 either way, so a change below 0.001 counts as none.
    if (difference < 1.0e-3)
        throw std::runtime_error (name + " left its input unchanged");
}

// Takes a copy, so sorting leaves the caller's list in round order. Seven values give the one at
// index 3; four give the mean of those at 1 and 2.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 60.0;
    int rounds = 7;

    // Options are read in pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored, so the default stays.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::atoi (argv[i + 1]);
    }

    try
    {
        auto* world = lilv_world_new();
        lilv_world_load_all (world);
        const auto* all = lilv_world_get_all_plugins (world);

        // Frames per channel, processed in full at every turn: 60 s at 48 kHz are 2,880,000.
        const auto length = (size_t) (seconds * sampleRate);
        std::vector<float> input[2], output[2];
        // The fixed seed repeats the same noise from run to run; both channels draw from the one
        // generator, so they differ from each other.
        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        for (size_t c = 0; c < 2; ++c)
        {
            input[c].resize (length);
            output[c].resize (length);
            for (auto& x : input[c])
                x = noise (random);
        }

        const auto list = peers();
        std::printf ("%.0f s of stereo noise at %.0f Hz, %d rounds, thread CPU time\n\n", seconds, sampleRate, rounds);
        std::printf ("| plug-in | block | ns per stereo frame (median) | Morvent's time / its time (median) |\n|---|---|---|---|\n");

        for (const auto blockSize : { 64, 512 })
        {
            // Host and instances are made anew for each block size. The host is declared first, so
            // it is destroyed after the instances that were built with it.
            lv2host::HostFeatures host (sampleRate, blockSize);
            std::vector<std::unique_ptr<lv2host::Instance>> instances;

            for (const auto& peer : list)
            {
                auto* uri = lilv_new_uri (world, peer.uri.c_str());
                const auto* plugin = lilv_plugins_get_by_uri (all, uri);
                lilv_node_free (uri);

                // A missing plug-in ends the run with a message instead of leaving a gap in the
                // table.
                if (plugin == nullptr)
                    throw std::runtime_error (peer.name + " (" + peer.uri + ") is not installed");

                // Added in list order, so index p means the same peer in the list, the instances,
                // the times and the ratios.
                instances.push_back (std::make_unique<lv2host::Instance> (world, plugin, sampleRate, host, blockSize, peer.settings));

                // The buffers and the check of the output have exactly two channels.
                if (instances.back()->numAudioInputs() != 2 || instances.back()->numAudioOutputs() != 2)
                    throw std::runtime_error (peer.name + " is not stereo");
            }

            // One inner list per peer, which gains one entry per round.
            std::vector<std::vector<double>> times (list.size()), ratios (list.size());

            for (int round = 0; round < rounds; ++round)
            {
                for (size_t p = 0; p < list.size(); ++p)
                {
                    times[p].push_back (instances[p]->process (input, output));
                    // Checked at once, because the next peer writes into the same output vectors.
                    // The check lies outside the measured time.
                    checkProcessing (list[p].name, input, output);
                }

                // Both times come from the round just finished, so a slow spell of the machine
                // that spans the round largely cancels out. Morvent at 0.3 s against a peer at 0.6
                // s gives 0.5: below 1, Morvent is the faster one. Its own ratio is 1.
                for (size_t p = 0; p < list.size(); ++p)
                    ratios[p].push_back (times[0].back() / times[p].back());
            }

            // Seconds for the whole length become nanoseconds per frame: 0.144 s over 2,880,000
            // frames is 50 ns. The last column is the median of the rounds' ratios, which can
            // differ from the ratio of the two medians.
            for (size_t p = 0; p < list.size(); ++p)
                std::printf ("| %s | %d | %.1f | %.2f |\n", list[p].name.c_str(), blockSize,
                             1.0e9 * median (times[p]) / (double) length, median (ratios[p]));
        }

        lilv_world_free (world);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "morvent_peer_benchmark: %s\n", e.what());
        return 1;
    }

    return 0;
}
