// SPDX-License-Identifier: GPL-3.0-or-later
// The browser over the whole prefix file, for All prefix data and Delete
// records: ENTER edits the highlighted record; in Delete records, + and -
// mark records and ESC hands the marks to the deletion run.
#pragma once

namespace prefixedit {

enum class BrowseMode { AllPrefixData, DeleteRecords };

void PrefixBrowser(BrowseMode mode);

}  // namespace prefixedit
