// The instruction sets the vector kernels (the filter cascade, the frame
// resampler) can run with, and a switch that pins them all to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vectortargets
{
// The instruction sets this machine can run the kernels with, best first.
std::vector<std::int64_t> available();
std::string name (std::int64_t target);
// Makes every kernel use one target from now on; 0 returns to the best.
void use (std::int64_t target);
} // namespace vectortargets
