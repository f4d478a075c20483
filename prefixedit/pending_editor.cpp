// Stand-ins until the record editor lands: the record editor's unit deletes
// this file and defines these routines itself. Weak, so a real definition
// always wins.
#include "prefixedit/actions.h"

namespace prefixedit {

__attribute__((weak)) void EditPrefixData() {}
__attribute__((weak)) void AddPrefixData() {}
__attribute__((weak)) void EditBrowsedRecord() {}

}  // namespace prefixedit
