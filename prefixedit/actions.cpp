// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/actions.h"

#include "platform/dos/dos.h"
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
    case kAllPrefixData: PrefixBrowser(BrowseMode::AllPrefixData); break;
    case kDeleteRecords: PrefixBrowser(BrowseMode::DeleteRecords); break;
    case kSortOnPrefix: SortPrefixFile(SortKey::Prefix); break;
    case kSortOnCountry: SortPrefixFile(SortKey::Country); break;
    case kCalculateDistance: DistanceAnglePass(PassMode::Calculate); break;
    case kClearDistance: DistanceAnglePass(PassMode::Clear); break;
    case kCreateSearchFile: CreateSearchFileCommand(); break;
    default: break;
  }
  // The action has closed the list's files: another program may have them.
  dos::ReleaseGuard();
}

}  // namespace prefixedit
