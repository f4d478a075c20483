// SPDX-License-Identifier: GPL-3.0-or-later
// update's merge of three states of a prefix list: the list as it is, the
// country file as imported last time and the new country file. For the
// commands of mrdn-prefix only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct UpdateResult {
  std::string bytes;
  std::string keptDropped;  // what was imported of the dropped prefixes the list keeps
  int updated = 0, edited = 0, added = 0, unchanged = 0, stayDeleted = 0;
  std::vector<std::string> editReports, dropped;
};

// current, base (what was imported; haveBase: there is such a state) and
// fresh are the bytes of 46-byte records (a partial last one padded with
// blanks); drop: leave out what the country file dropped.
UpdateResult MergeUpdate(std::string_view current, std::string_view base, bool haveBase, std::string_view fresh,
                         bool drop);

}  // namespace tools
