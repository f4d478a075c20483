// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/browser.h"

#include <string>

#include "platform/os/cp437.h"
#include "prefixdb/prefix_file.h"
#include "prefixedit/delete_marked.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/record_buffer.h"
#include "prefixedit/record_editor.h"
#include "prefixedit/record_list.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

namespace prefixedit {

using namespace prefixdb;

namespace {

using namespace recordlist;

const std::string kArrows = std::string("\x18+\x19");
const std::string kBrowseHelp =
    " ^ESC^-Menu    ^ENTER^-Edit    ^PgUp/PgDn^-Previous/Next page    ^" + kArrows + "^-Menuline ";
const std::string kDeleteHelp =
    " ^ESC^-Quit  ^[+] [-]^ Do / Do not Mark  ^PgUp/PgDn^-Pages  ^" + kArrows + "^-Menuline";

const Layout& BrowserLayout() {
  static const Layout l{
      9,     64, 11, platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU─ANGL─DISTANC─QTHLOC"), 28, 11, 10,
      "   ", 9,  70};
  return l;
}

std::string BrowserRow() {
  const prefixdb::PrefixRecord& e = Editor().Record;
  return e.Prefix + "  " + e.Country + " " + e.CqZone + "  " + e.ItuZone + "  " + e.Azimuth + "  " + e.Distance +
         "   " + e.Locator;
}

using toolkit::HelpLine;

}  // namespace

void PrefixBrowser(BrowseMode mode) {
  EditorState& e = Editor();
  OpenPrefixFile();
  CountPrefixRecords();
  if (e.RecordCount == 0) {
    ClosePrefixFile();
    return;
  }
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  MarkTable mark;
  if (mode == BrowseMode::DeleteRecords) {
    toolkit::WindowTitle(2, " Delete Prefix records,  [+] = mark  [-] = DO NOT mark ", 0x1F);
    HelpLine(kDeleteHelp);
    if (!DeletionMayStart(e.RecordCount)) {
      ClosePrefixFile();
      toolkit::CloseWindow();
      HelpLine(toolkit::kPreviousMenuHelp);
      return;
    }
    mark.assign(size_t(e.RecordCount) + 1, 0);
  } else {
    toolkit::WindowTitle(2, " All Prefix data ", 0x1F);
    HelpLine(kBrowseHelp);
  }

  List list{&BrowserLayout(), e.RecordCount, 0};
  list.rowText = &BrowserRow;
  if (mode == BrowseMode::DeleteRecords) list.mark = &mark;
  list.Open();
  bool read = true;
  for (;;) {
    if (read) list.Read(list.top + list.cursor);
    read = false;
    const uint16_t key = list.Wait();
    const int32_t entry = list.top + list.cursor;
    if (mode == BrowseMode::DeleteRecords && (key == '+' || key == '-')) {
      mark[size_t(entry)] = key == '+' ? 1 : 0;
      continue;
    }
    if (IsKey(key, toolkit::key::Esc)) {
      if (mode == BrowseMode::DeleteRecords) {
        DeleteMarked(mark);
        return;
      }
      ClosePrefixFile();
      toolkit::CloseWindow();
      toolkit::CloseWindow();
      HelpLine(toolkit::kPreviousMenuHelp);
      return;
    }
    if (IsKey(key, toolkit::key::Enter) && mode == BrowseMode::AllPrefixData) {
      HelpLine(" ^ESC^-Quit editing prefix (prompted for saving if changed)");
      e.CurrentRecord = entry;
      e.CurrentField = 2;
      EditBrowsedRecord();
      HelpLine(kBrowseHelp);
      // Drawn from the record as it now stands in the file.
      read = true;
      continue;
    }
    list.Move(key, read);
  }
}

}  // namespace prefixedit
