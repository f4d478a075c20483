// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefixedit/record_editor.h"

#include <cctype>

#include "platform/dos/dos.h"
#include "platform/os/cp437.h"
#include "platform/os/runerror.h"
#include "prefixdb/prefix_file.h"
#include "prefixdb/search_file.h"
#include "prefixedit/editor_state.h"
#include "prefixedit/match_picker.h"
#include "prefixedit/record_buffer.h"
#include "toolkit/helpline.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/line_editor.h"
#include "toolkit/screen.h"

namespace prefixedit {

using namespace prefixdb;

namespace {

// What the form is for: Edit looks a record up and overwrites it, Add
// appends one, All edits the record the browser highlights.
enum class FormMode { Edit, Add, All };

// Shown in Country when the typed prefix has no record (20 characters).
const char* const kUnknownCountry = "***** UNKNOWN ******";
// Shown when the search file led to records that no longer hold the prefix.
const char* const kStaleSearchFile = "Searchfile out of date: Create Searchfile";

// Working items of one editor run.
struct RecordRun {
  FormMode Mode = FormMode::Edit;
  std::string Before;       // text of the current field when its edit began
  std::string KeptPrefix;   // typed prefix kept across the F2 preview
  std::string Answer;       // key answered to "Save    Y/n"
  int16_t PickResult = -1;  // result of the match picker of the last lookup, -1 none
};

void ClearForm();
void ShowRecordInForm();
void StoreForm(RecordRun& run);
void AskSave(RecordRun& run);
bool SaidYes(const RecordRun& run);
void LookUpPrefix(RecordRun& run);
void ShowPreview();

namespace lastkey = toolkit::lastkey;
namespace key = toolkit::key;

const char* const kLabels[kFieldCount + 1] = {
    "", "Prefix  : ", "Country : ", "CQ-ZONE : ", "ITU     : ", "Azimuth : ", "Distance: ", "Locator : ",
};

const char* const kEditPrefixHelp = " ^ESC^-Menu  ^Letter (Number) + ENTER^ = Search ";
const char* const kEditFieldHelp = " ^ESC^-Menu  ^F1^-Prefix  ^F2^-Save    ";
const char* const kAddPrefixHelp = " ^ESC^-Menu  ^New Prefix + ENTER^ = Input     ^F2^-Show Prefix list      ";
const char* const kAddFieldHelp = " ^ESC^-Menu  ^F1^-Prefix  ^ENTER after Dist^-Add and save         ";
const char* const kPickerHelp =
    " ^ESC^-Menu  ^F1^-Prefix  ^ENTER^-Edit  ^PgUp/PgDn^-Previous/Next page  ^\x18+\x19^-Menuline ";
const char* const kSaveHelp = " ^ENTER, Y, y^ = Continue    ^Other key^ = DO NOT save  ";

// F1, F2, Up, Down, PgUp, PgDn, ENTER: the form editor returns on each of
// them, and the record editor does all moving between fields itself.
const std::string kExitKeys =
    toolkit::ExitKeys({key::F1, key::F2, key::Up, key::Down, key::PgUp, key::PgDn, key::Enter});

constexpr int kFormAttr = 0x4F;   // labels: white on red
constexpr int kFieldAttr = 0x47;  // field texts: grey on red
constexpr int kEditAttr = 0x70;   // the field being edited

std::string& FieldText(int i) { return Editor().Field[size_t(i)].Text; }

bool BlankPrefix() { return FieldText(1) == std::string(kPrefixWidth, ' '); }

using toolkit::HelpLine;

// A search file without its 677 bucket heads (never built, or cut short)
// would take new entries at wrong places and lose the records it lacks:
// Add builds it from the prefix file first. The rebuild leaves the last
// record in the record buffer, so callers do this before they fill it.
void MendSearchFile() {
  if (SearchNodeCount() >= kBucketCount) return;
  EditorState& e = Editor();
  RebuildSearchFile(e.RecordCount, nullptr, nullptr, &e.Record);
  if (e.RecordCount > 0) e.CurrentRecord = e.RecordCount;
  e.NodeCount = SearchNodeCount();
}

// The form editor works on parallel tables indexed from 1.
void EditFields(int& current) {
  EditorState& e = Editor();
  int16_t row[kFieldCount + 1], col[kFieldCount + 1];
  std::string mask[kFieldCount + 1], value[kFieldCount + 1];
  for (int i = 1; i <= kFieldCount; ++i) {
    const FieldEntry& f = e.Field[size_t(i)];
    row[i] = f.Row;
    col[i] = f.Column;
    mask[i] = f.Mask;
    value[i] = f.Text;
  }
  toolkit::EditForm(kFieldCount, current, row, col, mask, value, kEditAttr);
  for (int i = 1; i <= kFieldCount; ++i) e.Field[size_t(i)].Text = value[i];
}

// The resume position lets editing go on after an exit key on the same
// text; on a cleared form, or in a new run, it would throw typed keys away.
void StartAtFrontOfField() { toolkit::LineEditor().resume = 0; }

// A blank form, ready for the next prefix.
void StartNewRecord() {
  EditorState& e = Editor();
  e.CurrentRecord = 0;
  ClearForm();
  e.CurrentField = 1;
  StartAtFrontOfField();
}

int NextField(int field) { return field >= kFieldCount ? 2 : field + 1; }
int PreviousField(int field) { return field <= 2 ? kFieldCount : field - 1; }

// F1 in Edit and Add: save a change first if wanted, then a blank form.
void ToPrefixAgain(RecordRun& run) {
  if (Editor().Changed) AskSave(run);
  Editor().Changed = 0;
  StartNewRecord();
}

// F2 in Edit: the loaded record written in place.
void SaveInPlace(RecordRun& run) {
  EditorState& e = Editor();
  if (e.CurrentField == 1 || e.CurrentRecord == 0) return;
  StoreForm(run);
  e.Changed = 0;
}

// F2 in Add, in Prefix: what the file holds for the typed prefix, then the
// form blank again but for the prefix.
void PreviewPrefix(RecordRun& run) {
  run.KeptPrefix = FieldText(1);
  LookUpPrefix(run);
  if (Editor().MatchCount <= 1) ShowPreview();
  ClearForm();
  FieldText(1) = run.KeptPrefix;
}

// Up, PgUp, Down, PgDn: between fields 2 to 7; Prefix is left only by ENTER.
void MoveBetweenFields(int step) {
  EditorState& e = Editor();
  if (e.CurrentField == 1) return;
  e.CurrentField = int16_t(step < 0 ? PreviousField(e.CurrentField) : NextField(e.CurrentField));
}

// ENTER in Edit; true when the run ends (ESC in the match picker).
bool EnterInEdit(RecordRun& run) {
  EditorState& e = Editor();
  if (e.CurrentField != 1) {
    e.CurrentField = int16_t(NextField(e.CurrentField));
    return false;
  }
  LookUpPrefix(run);
  if (run.PickResult == kPickEsc) return true;
  if (run.PickResult == kPickF1) StartNewRecord();
  else if (e.CurrentRecord != 0) e.CurrentField = 2;
  return false;
}

// ENTER in Add: on through the fields; in Locator, the save prompt.
void EnterInAdd(RecordRun& run) {
  EditorState& e = Editor();
  const int field = e.CurrentField;
  if (field == 1) {
    if (!BlankPrefix()) e.CurrentField = 2;
  } else if (field < kFieldCount) {
    e.CurrentField = int16_t(field + 1);
  } else {
    AskSave(run);
    if (SaidYes(run)) StartNewRecord();
    else e.CurrentField = 2;
  }
}

// Acts on the key that ended the form editor; true when the run ends.
bool ActOnKey(RecordRun& run, int key) {
  const FormMode mode = run.Mode;
  if (key == lastkey::Esc) {
    if (Editor().Changed) AskSave(run);
    return true;
  }
  if (key == lastkey::F1 && mode != FormMode::All) {
    ToPrefixAgain(run);
  } else if (key == lastkey::F2 && mode == FormMode::Edit) {
    SaveInPlace(run);
  } else if (key == lastkey::F2 && mode == FormMode::Add && Editor().CurrentField == 1) {
    PreviewPrefix(run);
  } else if (key == lastkey::Up || key == lastkey::PgUp) {
    MoveBetweenFields(-1);
  } else if (key == lastkey::Down || key == lastkey::PgDn) {
    MoveBetweenFields(+1);
  } else if (key == lastkey::Enter && mode == FormMode::Edit) {
    return EnterInEdit(run);
  } else if (key == lastkey::Enter && mode == FormMode::Add) {
    EnterInAdd(run);
  } else if (mode == FormMode::All) {
    Editor().CurrentField = int16_t(NextField(Editor().CurrentField));
  }
  return false;
}

void PrintFieldTexts() {
  EditorState& e = Editor();
  for (int i = 1; i <= kFieldCount; ++i) {
    const FieldEntry& f = e.Field[size_t(i)];
    toolkit::PrintAt(f.Row, f.Column, f.Text, kFieldAttr);
  }
}

// Closes what an editor run of Edit or Add opened.
void EndRecordEditor(bool formOpen) {
  if (formOpen) toolkit::CloseWindow();
  HelpLine(toolkit::kPreviousMenuHelp);
  toolkit::CloseWindow();
  CloseSearchFile();
  ClosePrefixFile();
}

void ClearForm() {
  EditorState& e = Editor();
  for (int i = 1; i <= kFieldCount; ++i) {
    FieldEntry& f = e.Field[size_t(i)];
    f.Text.assign(f.Mask.size(), ' ');
  }
}

void ShowRecordInForm() {
  EditorState& e = Editor();
  GetPrefixRecord();
  FieldText(1) = e.Record.Prefix;
  FieldText(2) = e.Record.Country;
  FieldText(3) = e.Record.CqZone;
  FieldText(4) = e.Record.ItuZone;
  FieldText(5) = e.Record.Azimuth;
  FieldText(6) = e.Record.Distance;
  FieldText(7) = e.Record.Locator;
}

void StoreForm(RecordRun& run) {
  EditorState& e = Editor();
  if (run.Mode == FormMode::Add) MendSearchFile();
  e.Record.Prefix = FieldText(1);
  e.Record.Country = FieldText(2);
  e.Record.CqZone = FieldText(3);
  e.Record.ItuZone = FieldText(4);
  e.Record.Azimuth = FieldText(5);
  e.Record.Distance = FieldText(6);
  e.Record.Locator = FieldText(7);
  if (run.Mode != FormMode::Add) {
    PutPrefixRecord();
    // Saved means on disk before the next key, a power cut included.
    RT(dos::Commit(kPrefixFileNumber));
    return;
  }
  AppendPrefixRecord();
  // The record is on disk before its search entry is written: cut short in
  // between, the search file lacks an entry, but never names a record the
  // prefix file does not hold (which the next Add would take).
  RT(dos::Commit(kPrefixFileNumber));
  AddToSearchFile(e.Record.Prefix, e.CurrentRecord);
  RT(dos::Commit(kSearchFileNumber));
  ClosePrefixFile();
  CloseSearchFile();
  OpenPrefixFile();
  OpenSearchFile();
  CountPrefixRecords();
  e.NodeCount = SearchNodeCount();
}

bool SaidYes(const RecordRun& run) {
  return run.Answer == std::string(1, char(toolkit::CharOf(key::Enter))) ||
         (run.Answer.size() == 1 && std::toupper(static_cast<unsigned char>(run.Answer[0])) == 'Y');
}

void AskSave(RecordRun& run) {
  EditorState& e = Editor();
  HelpLine(kSaveHelp);
  toolkit::OpenWindow(10, 2, 3, 15, 0x4F, 1, 2);
  toolkit::PrintAt(11, 4, "Save    Y/n", kFormAttr);
  toolkit::WaitKey(run.Answer);
  toolkit::CloseWindow();
  if (SaidYes(run)) {
    if (run.Mode != FormMode::Edit || e.CurrentRecord != 0) StoreForm(run);
    e.Changed = 0;
  }
  // Edit drops a change that was not saved.
  if (run.Mode == FormMode::Edit) e.Changed = 0;
}

// Entries of a search file built for another state of the list (a list cut
// short or restored outside the editor, a rebuild that never finished)
// name records that no longer hold their prefix: loading one would show,
// and F2 overwrite, a record the user never asked for. They are passed
// over; returns how many. The record buffer is left as it is.
int DropStaleMatches() {
  EditorState& e = Editor();
  int16_t kept = 0;
  for (int16_t i = 1; i <= e.MatchCount; ++i) {
    const std::string prefix = prefixdb::ReadPrefixRecord(e.MatchList[size_t(i)]).Prefix;
    if (prefix.compare(0, std::string::npos, e.MatchPrefix[size_t(i)].data(), prefixdb::kPrefixWidth) != 0) continue;
    ++kept;
    e.MatchList[size_t(kept)] = e.MatchList[size_t(i)];
    e.MatchPrefix[size_t(kept)] = e.MatchPrefix[size_t(i)];
  }
  const int stale = e.MatchCount - kept;
  e.MatchCount = kept;
  return stale;
}

// The user's way out of a stale search file is the main menu's Create
// Searchfile; told once per lookup that passed entries over.
void TellSearchFileIsStale() {
  toolkit::OpenWindow(10, 2, 3, 45, 0x4F, 1, 2);
  toolkit::WindowTitle(5, " Press any key... ", 0x47);
  HelpLine(toolkit::kBlankHelp);
  toolkit::PrintAt(11, 4, kStaleSearchFile, kFormAttr);
  toolkit::WaitKey();
  toolkit::CloseWindow();
}

void LookUpPrefix(RecordRun& run) {
  EditorState& e = Editor();
  e.MatchCount = 0;
  run.PickResult = -1;
  if (BlankPrefix()) {
    if (run.Mode == FormMode::Add) {
      FieldText(2) = kUnknownCountry;
    } else {
      e.CurrentRecord = 0;
      ClearForm();
      StartAtFrontOfField();
    }
    return;
  }
  if (run.Mode == FormMode::Add) MendSearchFile();
  FindPrefix(FieldText(1));
  if (DropStaleMatches() > 0) TellSearchFileIsStale();
  if (e.MatchCount == 0) {
    e.CurrentRecord = 0;
    FieldText(2) = kUnknownCountry;
  } else if (e.MatchCount == 1) {
    e.CurrentRecord = e.MatchList[1];
    ShowRecordInForm();
  } else {
    HelpLine(kPickerHelp);
    int16_t result = 0;
    MatchPicker(result);
    run.PickResult = result;
    if (result == kPickEnter) ShowRecordInForm();
  }
}

void ShowPreview() {
  toolkit::OpenWindow(3, 38, 3, 42, 0x4F, 1, 0);
  static const std::string header = platform::Utf8ToCp437("Prefix─Country──────────────CQZONE─ITU");
  toolkit::PrintAt(3, 40, header, kFormAttr);
  toolkit::PrintAt(4, 39, " " + FieldText(1) + "  " + FieldText(2) + " " + FieldText(3) + "  " + FieldText(4) + "  ",
                   0x70);
  toolkit::WaitKey();
  toolkit::CloseWindow();
}

void OpenRecordForm() {
  toolkit::OpenWindow(14, 2, 9, 34, 0x4F, 1, 2);
  for (int i = 1; i <= kFieldCount; ++i) toolkit::PrintAt(14 + i, 4, kLabels[i], kFormAttr);
  ClearForm();
  PrintFieldTexts();
}

void RunRecordForm(RecordRun& run) {
  EditorState& e = Editor();
  for (;;) {
    const FormMode mode = run.Mode;
    if (mode == FormMode::Edit) HelpLine(e.CurrentField == 1 ? kEditPrefixHelp : kEditFieldHelp);
    if (mode == FormMode::Add) HelpLine(e.CurrentField == 1 ? kAddPrefixHelp : kAddFieldHelp);
    if (e.CurrentField != 1) run.Before = FieldText(e.CurrentField);
    int current = e.CurrentField;
    EditFields(current);
    e.CurrentField = int16_t(current);
    const int key = toolkit::LastKey();
    if (e.CurrentField != 1 && FieldText(e.CurrentField) != run.Before) e.Changed = 1;
    if (ActOnKey(run, key)) return;
  }
}

// Edit and Add: the whole editor run.
void RecordEditor(FormMode mode) {
  EditorState& e = Editor();
  RecordRun run;
  run.Mode = mode;
  toolkit::OpenWindow(2, 1, 23, 80, 0x17, 1, 0);
  toolkit::WindowTitle(2, mode == FormMode::Edit ? " Edit prefix data " : " Add prefix data ", 0x1F);
  OpenPrefixFile();
  OpenSearchFile();
  CountPrefixRecords();
  e.NodeCount = SearchNodeCount();
  if (mode == FormMode::Edit && (e.RecordCount == 0 || e.NodeCount == 0)) {
    e.CurrentRecord = 0;
    EndRecordEditor(false);
    return;
  }
  OpenRecordForm();
  e.Changed = 0;
  toolkit::SetFormExitKeys(kExitKeys);
  e.CurrentField = 1;
  StartAtFrontOfField();
  RunRecordForm(run);
  EndRecordEditor(true);
}

}  // namespace

void EditPrefixData() { RecordEditor(FormMode::Edit); }
void AddPrefixData() { RecordEditor(FormMode::Add); }

void EditBrowsedRecord() {
  EditorState& e = Editor();
  RecordRun run;
  run.Mode = FormMode::All;
  OpenRecordForm();
  ShowRecordInForm();
  e.Changed = 0;
  toolkit::SetFormExitKeys(kExitKeys);
  e.CurrentField = 2;
  StartAtFrontOfField();
  RunRecordForm(run);
  toolkit::CloseWindow();
  // The browser redraws its line from the record buffer: what the file holds.
  GetPrefixRecord();
}

}  // namespace prefixedit
