// A small LV2 host that times Morvent against other equalisers doing the
// same kind of work: sixteen (or as many as they have) stereo filter stages.
// Each plug-in processes the same stereo noise in blocks of 64 and 512;
// the plug-ins take turns round after round, and each turn is timed in the
// thread's CPU time. Prints medians and each peer's ratio to Morvent, taken
// within the same round.
//
//   morvent_peer_benchmark [--seconds S] [--rounds R]      (LV2_PATH names where to look)

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Peer
{
    std::string name;
    std::string uri;
    std::map<std::string, float> settings; // control port symbol -> value
};

// The car response's stages, set up as each peer's bands allow.
std::vector<Peer> peers()
{
    Peer morvent { "Morvent", "https://quelmaraudio.com/plugins/morvent", {} };

    // LSP: band types 1 bell, 2 high-pass, 3 high shelf, 5 low shelf; gains are factors.
    Peer lsp { "LSP Parametric Equalizer x16 Stereo", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", { { "mode", 0 } } };
    struct Band { float type, frequency, q, gainDb; };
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
    const Band bells[] = { { 1, 130, 2.6f, -5.3f }, { 1, 314, 1.67f, -19.2f }, { 1, 945, 5, -19.3f }, { 1, 2460, 1.7f, -2.7f },
                           { 1, 87, 0.6f, 7 },      { 1, 264, 3.1f, 5.8f },    { 1, 1010, 2.1f, 7.5f }, { 1, 8800, 2.1f, -6.5f } };

    for (size_t i = 0; i < 8; ++i)
    {
        const auto p = "p" + std::to_string (i + 1) + "_";
        calf.settings[p + "active"] = 1;
        calf.settings[p + "freq"] = bells[i].frequency;
        calf.settings[p + "q"] = bells[i].q;
        calf.settings[p + "level"] = std::pow (10.0f, bells[i].gainDb / 20.0f);
    }

    return { morvent, lsp, fil4, calf };
}

// What a JUCE LV2 plug-in needs to be instantiated: URID map and unmap,
// options with the block lengths, bounded block length, and a log.
class HostFeatures
{
public:
    explicit HostFeatures (int blockSize)
        : minBlock (1), maxBlock (blockSize), nominalBlock (blockSize), rate ((float) sampleRate)
    {
        mapData = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<HostFeatures*> (h)->map (uri); } };
        unmapData = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<HostFeatures*> (h)->unmap (urid); } };
        logData = { this, &HostFeatures::logPrintf, &HostFeatures::logVPrintf };

        const auto intType = map (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        features = { { LV2_URID__map, &mapData },
                     { LV2_URID__unmap, &unmapData },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     { LV2_LOG__log, &logData } };

        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);
    }

    const LV2_Feature* const* list() const { return featureList.data(); }

    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

private:
    static int logVPrintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
    {
        return std::getenv ("PEER_BENCHMARK_LOG") != nullptr ? std::vfprintf (stderr, format, args) : 0;
    }

    static int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        const auto result = logVPrintf (h, type, format, args);
        va_end (args);
        return result;
    }

    int32_t minBlock, maxBlock, nominalBlock;
    float rate;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
    LV2_Log_Log logData {};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One instance of a plug-in with every port connected.
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* plugin, const Peer& peer, HostFeatures& host, int blockSize)
        : blockSize (blockSize)
    {
        instance = lilv_plugin_instantiate (plugin, sampleRate, host.list());
        if (instance == nullptr)
            throw std::runtime_error ("cannot instantiate " + peer.name);

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        controls.resize (numPorts, 0.0f);
        atoms.resize (numPorts);
        const auto chunkType = host.map (LV2_ATOM__Chunk), sequenceType = host.map (LV2_ATOM__Sequence);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (lilv_port_is_a (plugin, port, audioClass))
            {
                (input ? audioIn : audioOut).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? (std::isnan (minimum[i]) ? 0.0f : minimum[i]) : defaults[i];
                if (input && peer.settings.count (symbol) != 0)
                    controls[i] = peer.settings.at (symbol);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atoms[i].assign (8192, 0);
                auto* atom = reinterpret_cast<LV2_Atom*> (atoms[i].data());
                atom->type = input ? sequenceType : chunkType;
                atom->size = input ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : (uint32_t) (atoms[i].size() - sizeof (LV2_Atom));
                (input ? atomIn : atomOut).push_back (i);
                lilv_instance_connect_port (instance, i, atom);
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }

        for (auto* node : { audioClass, controlClass, inputClass, atomClass })
            lilv_node_free (node);

        if (audioIn.size() != 2 || audioOut.size() != 2)
            throw std::runtime_error (peer.name + " is not stereo");

        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    // Processes the whole input; returns the thread CPU time it took.
    double process (const std::vector<float>* input, std::vector<float>* output)
    {
        const auto length = (int) input[0].size();
        const auto start = threadSeconds();

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const auto n = std::min (blockSize, length - offset);

            for (size_t c = 0; c < 2; ++c)
            {
                lilv_instance_connect_port (instance, audioIn[c], const_cast<float*> (input[c].data()) + offset);
                lilv_instance_connect_port (instance, audioOut[c], output[c].data() + offset);
            }

            for (const auto i : atomOut)
                reinterpret_cast<LV2_Atom*> (atoms[i].data())->size = (uint32_t) (atoms[i].size() - sizeof (LV2_Atom));

            lilv_instance_run (instance, (uint32_t) n);
        }

        return threadSeconds() - start;
    }

private:
    LilvInstance* instance = nullptr;
    int blockSize;
    std::vector<uint32_t> audioIn, audioOut, atomIn, atomOut;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
};

// A peer measured doing nothing would flatter it.
void checkProcessing (const std::string& name, const std::vector<float>* input, const std::vector<float>* output)
{
    auto difference = 0.0;

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
        {
            if (! std::isfinite (output[c][i]))
                throw std::runtime_error (name + " gave a non-finite sample");
            difference = std::max (difference, (double) std::abs (output[c][i] - input[c][i]));
        }

    if (difference < 1.0e-3)
        throw std::runtime_error (name + " left its input unchanged");
}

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

        const auto length = (size_t) (seconds * sampleRate);
        std::vector<float> input[2], output[2];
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
            HostFeatures host (blockSize);
            std::vector<std::unique_ptr<Instance>> instances;

            for (const auto& peer : list)
            {
                auto* uri = lilv_new_uri (world, peer.uri.c_str());
                const auto* plugin = lilv_plugins_get_by_uri (all, uri);
                lilv_node_free (uri);

                if (plugin == nullptr)
                    throw std::runtime_error (peer.name + " (" + peer.uri + ") is not installed");

                instances.push_back (std::make_unique<Instance> (world, plugin, peer, host, blockSize));
            }

            std::vector<std::vector<double>> times (list.size()), ratios (list.size());

            for (int round = 0; round < rounds; ++round)
            {
                for (size_t p = 0; p < list.size(); ++p)
                {
                    times[p].push_back (instances[p]->process (input, output));
                    checkProcessing (list[p].name, input, output);
                }

                for (size_t p = 0; p < list.size(); ++p)
                    ratios[p].push_back (times[0].back() / times[p].back());
            }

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
