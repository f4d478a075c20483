// Stand-in until the distance/angle pass lands: its unit deletes this file.
#include "prefixedit/actions.h"

namespace prefixedit {

__attribute__((weak)) void DistanceAnglePass(int16_t) {}

}  // namespace prefixedit
