// The browser over the whole prefix file (actions 3 and 5): ENTER edits the
// highlighted record; in action 5, + and - mark records and ESC hands the
// marks to the deletion run.
#pragma once

#include <cstdint>

namespace prefixedit {

void PrefixBrowser(int16_t action);

}  // namespace prefixedit
