// Stand-in until the sort lands: its unit deletes this file.
#include "prefixedit/actions.h"

namespace prefixedit {

__attribute__((weak)) void SortPrefixFile(int16_t) {}

}  // namespace prefixedit
