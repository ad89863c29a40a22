// A small LV2 host on lilv: the features a JUCE LV2 plug-in needs to be
// instantiated, and one instance with every port connected, run in blocks,
// with its atom ports' events at hand.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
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
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2host
{
// URID map and unmap, options with the block lengths and the rate, bounded
// block length, and a log (quiet unless LV2HOST_LOG is set).
class HostFeatures
{
public:
    // Nothing passed in is kept by reference. The pointers handed to plug-ins lead to members of
    // this object, so it must stay in place and outlive every instance made with its list.
    HostFeatures (double sampleRate, int blockSize)
        : minBlock (1), maxBlock (blockSize), nominalBlock (blockSize), rate ((float) sampleRate)
    {
        // Captureless lambdas convert to the plain C function pointers LV2 expects; the object
        // itself travels in the handle and is cast back inside.
        mapData = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<HostFeatures*> (h)->map (uri); } };
        unmapData = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<HostFeatures*> (h)->unmap (urid); } };
        logData = { this, &HostFeatures::logPrintf, &HostFeatures::logVPrintf };

        const auto intType = map (LV2_ATOM__Int);
        // Each option holds the address of a member, not its value. The shortest block is given as
        // 1 because the last block of a run can be any length: 1000 samples in blocks of 512 go as
        // 512 and 488. The all-zero entry ends the array.
        options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlock },
                    { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rate },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        // The options vector must be complete here, since its data pointer is stored in a feature
        // and growing the vector later would leave that pointer behind.
        features = { { LV2_URID__map, &mapData },
                     { LV2_URID__unmap, &unmapData },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     { LV2_LOG__log, &logData } };

        // Pointers to the elements are gathered only once the features vector has its final size.
        // The null pointer after them is how a plug-in finds the end of the list.
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);
    }

    // A copy would still point at the members of the object it was copied from.
    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* list() const { return featureList.data(); }
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

    // Gives a URI the same number each time it is asked for. Numbers start at 1, because 0 is
    // LV2's value for no URID.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        // The size is read after the append, so the third new URI gets 3 and its text sits at
        // uris[2], which is where unmap looks.
        return ids[uri] = (LV2_URID) uris.size();
    }

    // 0 and numbers not yet handed out give null.
    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

private:
    // The variable is looked up on each message, and a quiet call reports 0 characters printed.
    static int logVPrintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
    {
        return std::getenv ("LV2HOST_LOG") != nullptr ? std::vfprintf (stderr, format, args) : 0;
    }

    static int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start (args, format);
        const auto result = logVPrintf (h, type, format, args);
        va_end (args);
        return result;
    }

    // The options point at these four, so a plug-in reads them through this object.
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

// CPU time of the calling thread alone: time spent asleep or in other threads does not count, so
// only differences taken on one thread mean anything.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One activated instance of a plug-in with every port connected: control
// inputs at their defaults or the given settings (by port symbol), an empty
// event sequence into each atom input and room for events in each output.
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* plugin, double sampleRate, HostFeatures& host, int blockSize,
              const std::map<std::string, float>& settings = {})
        : blockSize (blockSize)
    {
        // This comes before anything else is made, so a failure leaves nothing to free; the
        // destructor does not run when the constructor throws.
        instance = lilv_plugin_instantiate (plugin, sampleRate, host.list());
        if (instance == nullptr)
            throw std::runtime_error (std::string ("cannot instantiate ") + lilv_node_as_uri (lilv_plugin_get_uri (plugin)));

        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        // Both vectors get their final size before the loop, because the plug-in is given
        // addresses inside them and a later resize could move the values away.
        controls.resize (numPorts, 0.0f);
        atoms.resize (numPorts);
        chunkType = host.map (LV2_ATOM__Chunk);
        sequenceType = host.map (LV2_ATOM__Sequence);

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
                // lilv reports a missing range value as NaN. The default is used first, then the
                // minimum, then 0: a port with no default and a minimum of 20 starts at 20. A
                // setting replaces that for inputs only, is not clamped to the range, and is
                // ignored if its symbol matches no port.
                controls[i] = std::isnan (defaults[i]) ? (std::isnan (minimum[i]) ? 0.0f : minimum[i]) : defaults[i];
                if (input && settings.count (symbol) != 0)
                    controls[i] = settings.at (symbol);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // The buffer is sized before its address is handed over and keeps that size from
                // then on.
                atoms[i].assign (8192, 0);
                (input ? atomIn : atomOut).push_back (i);
                lilv_instance_connect_port (instance, i, atoms[i].data());
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }

        for (auto* node : { audioClass, controlClass, inputClass, atomClass })
            lilv_node_free (node);

        // The atom inputs must hold valid empty sequences before the first run, which needs
        // sequenceType mapped and atomIn filled. Audio ports are still unconnected at this point;
        // process connects them before each run.
        clearEvents();
        lilv_instance_activate (instance);
    }

    // Deactivation pairs with the activation at the end of the constructor and has to come before
    // the instance is freed.
    ~Instance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    size_t numAudioInputs() const { return audioIn.size(); }
    size_t numAudioOutputs() const { return audioOut.size(); }
    LilvInstance* get() const { return instance; }

    // Processes the whole stereo input in blocks; returns the thread CPU
    // time it took. Events put in the first atom input go with the first
    // block, and the atom outputs hold the last block's.
    double process (const std::vector<float>* input, std::vector<float>* output)
    {
        // Both pointers must lead to two vectors, and the output vectors must already be at least
        // this long, since nothing here resizes them. The plug-in needs two audio inputs and two
        // outputs.
        const auto length = (int) input[0].size();
        const auto start = threadSeconds();

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const auto n = std::min (blockSize, length - offset);

            for (size_t c = 0; c < 2; ++c)
            {
                // Moving the port pointers along avoids copying each block. The cast is there
                // because the connect call takes a pointer to non-const for inputs too.
                lilv_instance_connect_port (instance, audioIn[c], const_cast<float*> (input[c].data()) + offset);
                lilv_instance_connect_port (instance, audioOut[c], output[c].data() + offset);
            }

            // Before a run, an atom output must say how much room it has, as a Chunk whose size
            // leaves out the atom header: 8192 - 8 = 8184 bytes. The plug-in overwrites this with
            // its sequence, so it is set again for each block.
            for (const auto i : atomOut)
                *reinterpret_cast<LV2_Atom*> (atoms[i].data()) = { (uint32_t) (atoms[i].size() - sizeof (LV2_Atom)), chunkType };

            lilv_instance_run (instance, (uint32_t) n);
            // Without this, events written for the first block would be delivered again with every
            // later one.
            clearEvents();
        }

        return threadSeconds() - start;
    }

    // The first atom input's buffer and its room, to write events into.
    std::vector<uint8_t>& eventInput() { return atoms.at (atomIn.at (0)); }

    // Each event the atom outputs hold after the last block.
    void forEachOutputEvent (const std::function<void (const LV2_Atom_Event&)>& visit) const
    {
        // The events passed to visit lie inside the port buffers, so a reference to one is good
        // only until the next call to process.
        for (const auto i : atomOut)
        {
            const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atoms[i].data());
            LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
                visit (*event);
        }
    }

private:
    // Writes an empty sequence: the size counts just the sequence body, with no events after it.
    // Older event bytes may remain in the buffer but lie beyond that size.
    void clearEvents()
    {
        for (const auto i : atomIn)
            *reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data()) = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
    }

    LilvInstance* instance = nullptr;
    int blockSize;
    LV2_URID chunkType = 0, sequenceType = 0;
    // These hold port indices in the plug-in's own order. controls and atoms are indexed by port
    // as well, so atoms has empty entries for ports of other kinds.
    std::vector<uint32_t> audioIn, audioOut, atomIn, atomOut;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
};
} // namespace lv2host
