// SPDX-License-Identifier: GPL-3.0-or-later
// The menu command that sorts the prefix file, on Prefix or on Country, and
// builds the search file again for the new order.
#pragma once

namespace prefixedit {

// The field to sort on.
enum class SortKey { Prefix, Country };

void SortPrefixFile(SortKey key);

}  // namespace prefixedit
