// Integrated loudness (EBU R128) of stereo blocks, with libebur128.
#pragma once

#include "AudioFiles.h"

#include <memory>
#include <vector>

class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRate);
    ~LoudnessMeter();

    void add (const AudioBlock&);

    // In LUFS; minus infinity for silence.
    double integrated() const;

private:
    struct State;
    std::unique_ptr<State> state;
    std::vector<float> interleaved;
};
