// The prefix record editor: one prefix record in a form of seven labelled
// fields. Edit looks a prefix up through the search file and overwrites the
// record in place; Add appends a new record and enters it into the search
// file; All prefix data edits the record the browser highlights. A record
// is written only when the user answers the save prompt (or presses F2 in
// Edit); Prefix of an existing record is never changed.
#pragma once

#include <cstdint>
#include <string>

namespace prefixedit {

constexpr int16_t kActionEdit = 1, kActionAdd = 2, kActionAll = 3;

// Shown in Country when the typed prefix has no record (20 characters).
extern const char* const kUnknownCountry;

// Working items of one editor run.
struct RecordRun {
  int16_t Action = kActionEdit;
  std::string Before;      // text of the current field when its edit began
  std::string KeptPrefix;  // typed prefix kept across the F2 preview
  std::string Answer;      // key answered to "Save    Y/n"
  int16_t PickResult = -1; // result of the match picker of the last lookup, -1 none
};

// Every field text back to blanks of its mask's length.
void ClearForm();
// Reads Editor().CurrentRecord and puts its seven fields into the form.
void ShowRecordInForm();
// Writes the form: in place for Edit and All prefix data, appended (and
// entered into the search file) for Add.
void StoreForm(RecordRun& run);
// "Save    Y/n": ENTER, Y or y stores the form.
void AskSave(RecordRun& run);
// true when the save prompt was answered with ENTER, Y or y.
bool SaidYes(const RecordRun& run);
// Looks the prefix of field 1 up in the search file and loads what it finds.
void LookUpPrefix(RecordRun& run);

// The F2 preview of Add: the form's first four fields under the list header.
void ShowPreview();

// Actions 1 and 2: the whole editor run, from the background window to the
// closing of both files.
void RecordEditor(int16_t action);
// The form's window with its labels and blank fields.
void OpenRecordForm();
// The main loop of the form, until the run ends.
void RunRecordForm(RecordRun& run);

}  // namespace prefixedit
