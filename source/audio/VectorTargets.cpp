// Highway's choice of instruction set, shared by every kernel it dispatches.
#include "audio/VectorTargets.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

namespace vectortargets
{
std::vector<std::int64_t> available()
{
    return hwy::SupportedAndGeneratedTargets();
}

std::string name (std::int64_t target)
{
    return hwy::TargetName (target);
}

void use (std::int64_t target)
{
    hwy::SetSupportedTargetsForTest (target);
}
} // namespace vectortargets
