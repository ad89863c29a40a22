// The LV2's parameter values as a lilv host reads them: an LV2 host learns
// them only from the patch:Set messages the plug-in sends on its output, once
// after instantiation and once after each state restore.
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

namespace
{
// Loads the built bundle with lilv, runs instances of the plug-in block by block and checks which
// parameter values it announces. Values travel as patch:Set messages: send writes them into an
// instance's event input, and announced runs one block, which both delivers that input and
// collects the messages coming out. A send therefore takes effect only with the next announced
// call, and a call whose result is ignored serves to run that block and discard its messages.
// Expected defaults come from the plug-in's own description.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

using Values = std::map<std::string, float>;

// Fixture holding one lilv world and one set of host features for all the instances a test makes.
// Those instances are locals of the test body, so they are gone before the destructor frees the
// world.
class Lv2Announcements : public testing::Test
{
protected:
    void SetUp() override
    {
        // A bundle's URI has to end in a slash, hence the one appended to the folder's path.
        auto* bundle = lilv_new_file_uri (world, nullptr, MORVENT_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, MORVENT_LV2_URI);
        // The world owns the plug-in, so only the URI node is freed here.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null plug-in.
        ASSERT_NE (plugin, nullptr) << "no " MORVENT_LV2_URI " in " MORVENT_LV2_BUNDLE;
    }

    ~Lv2Announcements() override { lilv_world_free (world); }

    // The parameters the plug-in's description says a host can read, each
    // with its default.
    Values readableDefaults()
    {
        auto* readable = lilv_new_uri (world, LV2_PATCH__readable);
        auto* defaultValue = lilv_new_uri (world, LV2_CORE__default);
        auto* parameters = lilv_plugin_get_value (plugin, readable);
        Values values;

        LILV_FOREACH (nodes, i, parameters)
        {
            const auto* parameter = lilv_nodes_get (parameters, i);
            auto* value = lilv_world_get (world, parameter, defaultValue, nullptr);
            // A parameter without a default gets NaN, which is near no number, so expectValues
            // fails for it instead of passing over it.
            values[lilv_node_as_uri (parameter)] = value != nullptr ? lilv_node_as_float (value) : std::nanf ("");
            lilv_node_free (value);
        }

        lilv_nodes_free (parameters);
        lilv_node_free (defaultValue);
        lilv_node_free (readable);
        return values;
    }

    // Runs a block of silence; the values the plug-in announced in it.
    Values announced (lv2host::Instance& instance)
    {
        std::vector<float> input[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> output[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        instance.process (input, output);

        // Messages carry URIs as integers, which have meaning only within the host's map, so the
        // types to compare with are looked up there.
        const auto object = host.map (LV2_ATOM__Object), set = host.map (LV2_PATCH__Set);
        const auto property = host.map (LV2_PATCH__property), value = host.map (LV2_PATCH__value);
        const auto uridType = host.map (LV2_ATOM__URID), floatType = host.map (LV2_ATOM__Float);
        Values values;

        instance.forEachOutputEvent ([&] (const LV2_Atom_Event& event)
        {
            const auto* message = reinterpret_cast<const LV2_Atom_Object*> (&event.body);

            // Leaves only this callback: other events in the output are skipped and the walk goes
            // on.
            if (event.body.type != object || message->body.otype != set)
                return;

            // lv2_atom_object_get writes only the properties it finds, so these must start as null
            // for the check below to notice an absent one.
            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get (message, property, &key, value, &number, 0);
            // Inside the callback a failed assertion fails the test but ends only this event's
            // handling.
            ASSERT_TRUE (key != nullptr && key->type == uridType && number != nullptr && number->type == floatType);
            // The key's integer is turned back into its URI, to match the names from the
            // description. A URI that comes twice in one block keeps its last value.
            values[host.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body)] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
        });

        return values;
    }

    // Sends the values to the plug-in as a host's controls would, in its next block.
    void send (lv2host::Instance& instance, const Values& values)
    {
        auto& buffer = instance.eventInput();
        LV2_Atom_Forge forge;
        // The forge uses the host's own map, so the type numbers it writes agree with the ones
        // used for the properties.
        lv2_atom_forge_init (&forge, host.mapFeature());
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());

        LV2_Atom_Forge_Frame sequence, message;
        // Unit 0 means that the events' times count audio frames.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& [uri, number] : values)
        {
            // Each message is stamped with frame 0, the very start of the block.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &message, 0, host.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, host.map (uri.c_str()));
            lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, number);
            // Closes this message before the next begins; left open, it would have the following
            // events' sizes added to its own.
            lv2_atom_forge_pop (&forge, &message);
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }

    static void expectValues (const Values& actual, const Values& expected)
    {
        // Equal sizes, together with each expected URI being found, mean that nothing unexpected
        // was announced either.
        ASSERT_EQ (actual.size(), expected.size());

        for (const auto& [uri, number] : expected)
        {
            // Checked first because at() throws for a missing key. The assertion leaves this
            // function, not the test that called it.
            ASSERT_EQ (actual.count (uri), 1u) << uri;
            // For a level of -7.5, -7.50005 passes and -7.501 does not.
            EXPECT_NEAR (actual.at (uri), number, 1.0e-4f) << uri;
        }
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    lv2host::HostFeatures host { sampleRate, blockSize };
};

TEST_F (Lv2Announcements, EveryValueIsAnnouncedOnceAfterInstantiation)
{
    const auto defaults = readableDefaults();
    // Pins the description to exactly these two parameters, so an added one fails here until the
    // test is brought up to date.
    ASSERT_EQ (defaults.size(), 2u);
    ASSERT_EQ (defaults.count (MORVENT_LV2_URI ":enabled"), 1u);
    ASSERT_EQ (defaults.count (MORVENT_LV2_URI ":level"), 1u);

    lv2host::Instance instance (world, plugin, sampleRate, host, blockSize);
    expectValues (announced (instance), defaults);
    // A second block without input shows that the announcement is tied to instantiation and not
    // repeated in each block.
    EXPECT_TRUE (announced (instance).empty()) << "the values are announced again with nothing changed";
}

TEST_F (Lv2Announcements, TheRestoredValuesAreAnnouncedAfterAStateRestore)
{
    const Values changed { { MORVENT_LV2_URI ":enabled", 0.0f }, { MORVENT_LV2_URI ":level", -7.5f } };

    // One instance takes the values from the host and saves its state ...
    lv2host::Instance saved (world, plugin, sampleRate, host, blockSize);
    // Uses up the announcement that follows instantiation.
    announced (saved);
    send (saved, changed);
    // The sent values reach the plug-in only when a block runs, so this has to come before the
    // state is saved.
    announced (saved);

    // With no function given for reading port values, the state holds just what the plug-in stores
    // through its own state interface.
    auto* state = lilv_state_new_from_instance (plugin, saved.get(), host.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.list());
    ASSERT_NE (state, nullptr);

    // ... which another, at its defaults, restores and announces.
    lv2host::Instance restored (world, plugin, sampleRate, host, blockSize);
    // Besides checking the defaults, this consumes the first announcement, so that what the next
    // block brings must come from the restore.
    expectValues (announced (restored), readableDefaults());
    lilv_state_restore (state, restored.get(), nullptr, nullptr, 0, host.list());
    expectValues (announced (restored), changed);

    // Restoring the same state again announces its values again.
    lilv_state_restore (state, restored.get(), nullptr, nullptr, 0, host.list());
    // The values are the same as before, so this passes only if the restore itself causes the
    // announcement, not a change in value.
    expectValues (announced (restored), changed);
    lilv_state_free (state);
}

// A NaN or an infinity a host sends stands for the parameter's default: the
// plug-in saves the default, and an instance restored from that state
// announces it.
TEST_F (Lv2Announcements, ANonFiniteValueFromTheHostIsTakenAsTheDefault)
{
    const Values changed { { MORVENT_LV2_URI ":enabled", 0.0f }, { MORVENT_LV2_URI ":level", -7.5f } };

    // Each bad value gets instances of its own, so nothing carries over from one round to the
    // next.
    for (const auto bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        SCOPED_TRACE (std::to_string (bad));
        lv2host::Instance instance (world, plugin, sampleRate, host, blockSize);
        announced (instance);
        // Finite values go in first: were the bad ones merely ignored, 0 and -7.5 would remain and
        // be saved, and the comparison with the defaults would show it.
        send (instance, changed);
        announced (instance);
        send (instance, { { MORVENT_LV2_URI ":enabled", bad }, { MORVENT_LV2_URI ":level", bad } });
        // Runs the block that delivers the bad values, so the state below is saved after the
        // plug-in has taken them in.
        announced (instance);

        auto* state = lilv_state_new_from_instance (plugin, instance.get(), host.mapFeature(), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.list());
        ASSERT_NE (state, nullptr);
        lv2host::Instance restored (world, plugin, sampleRate, host, blockSize);
        announced (restored);
        // The second instance is moved off its defaults too, so finding them after the restore
        // shows that they came from the saved state.
        send (restored, changed);
        announced (restored);
        lilv_state_restore (state, restored.get(), nullptr, nullptr, 0, host.list());
        // The block run here is the first since the restore, so the values compared are the ones
        // the restore made the plug-in announce.
        expectValues (announced (restored), readableDefaults());
        lilv_state_free (state);
    }
}
} // namespace
