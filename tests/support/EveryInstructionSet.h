// Runs a test body once with every instruction set the vector kernels can use
// on this machine, so the paths other processors take are checked here too.
#pragma once

#include "audio/VectorTargets.h"

#include <gtest/gtest.h>

template <typename Body>
void onEveryInstructionSet (Body&& body)
{
    for (const auto target : vectortargets::available())
    {
        SCOPED_TRACE (vectortargets::name (target));
        vectortargets::use (target);
        body();
    }

    vectortargets::use (0);
}
