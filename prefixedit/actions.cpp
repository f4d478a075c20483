#include "prefixedit/actions.h"

#include "prefixedit/browser.h"
#include "prefixedit/search_file.h"

namespace prefixedit {

void RunAction(int16_t action) {
  switch (action) {
    case 1: EditPrefixData(); break;
    case 2: AddPrefixData(); break;
    case 3:
    case 5: PrefixBrowser(action); break;
    case 4: SortPrefixFile(1); break;
    case 6: SortPrefixFile(2); break;
    case 7: DistanceAnglePass(1); break;
    case 8: DistanceAnglePass(2); break;
    case 9: CreateSearchFileCommand(); break;
    default: break;
  }
}

}  // namespace prefixedit
