#include "prefixedit/actions.h"

#include "prefixedit/browser.h"
#include "prefixedit/create_searchfile.h"
#include "prefixedit/distance_pass.h"
#include "prefixedit/record_editor.h"
#include "prefixedit/sort_command.h"

namespace prefixedit {

void RunAction(int16_t action) {
  switch (action) {
    case kEditPrefixData: EditPrefixData(); break;
    case kAddPrefixData: AddPrefixData(); break;
    case kAllPrefixData:
    case kDeleteRecords: PrefixBrowser(action); break;
    case kSortOnPrefix: SortPrefixFile(kSortOnPrefixKey); break;
    case kSortOnCountry: SortPrefixFile(kSortOnCountryKey); break;
    case kCalculateDistance: DistanceAnglePass(kPassCalculate); break;
    case kClearDistance: DistanceAnglePass(kPassClear); break;
    case kCreateSearchFile: CreateSearchFileCommand(); break;
    default: break;
  }
}

}  // namespace prefixedit
