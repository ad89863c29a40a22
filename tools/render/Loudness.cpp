// Integrated loudness (EBU R128) with libebur128.
#include "Loudness.h"

#include <ebur128.h>

// Owns the libebur128 state and frees it, also when the constructor below throws.
struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

LoudnessMeter::LoudnessMeter (double sampleRate) : state (std::make_unique<State>())
{
    state->meter = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I);

    if (state->meter == nullptr)
        throw RenderError ("cannot measure loudness at " + juce::String (sampleRate) + " Hz");
}

// Defaulted here, where State is complete, as unique_ptr needs that to delete it.
LoudnessMeter::~LoudnessMeter() = default;

// The meter takes interleaved frames, while a block keeps its channels apart.
void LoudnessMeter::add (const AudioBlock& block)
{
    interleaved.resize ((size_t) block.numFrames * 2);

    for (int i = 0; i < block.numFrames; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[(size_t) (2 * i + c)] = block.samples[c][(size_t) i];

    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) block.numFrames);
}

double LoudnessMeter::integrated() const
{
    double loudness = 0.0;

    // A failure reads as minus infinity, like silence, and renderFile() then falls back to 0 dB.
    if (ebur128_loudness_global (state->meter, &loudness) != EBUR128_SUCCESS)
        return -HUGE_VAL;

    return loudness;
}
