// SPDX-License-Identifier: GPL-3.0-or-later
// export-csv and import-csv: a prefix list as CSV in UTF-8 and back into
// the same bytes.
#include <cctype>
#include <ostream>

#include "platform/os/cp437.h"
#include "tools/country_file.h"
#include "tools/list_writer.h"
#include "tools/prefix_tool.h"
#include "tools/record_image.h"
#include "tools/tool_command.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

const char* const kExportSynopsis = "export-csv [PREFIX-FILE] [--out FILE|-]";
const char* const kExportHelp =
    "Writes a prefix file (default meridan.prf; - reads standard input) as CSV in\n"
    "UTF-8, one line per record under a line of the field names, to FILE or to\n"
    "standard output. import-csv reads it back into the same bytes.\n"
    "  --out FILE  the CSV file to write (default and -: standard output)\n";

const char* const kImportCsvSynopsis = "import-csv CSV-FILE|- [--out FILE] [--force] [--wait]";
const char* const kImportCsvHelp =
    "Builds a prefix file (default meridan.prf) from a CSV file as export-csv writes\n"
    "it, for instance after editing it in a spreadsheet; - reads standard input.\n"
    "Letters outside code page 437 become their plain letters, prefixes upper case.\n"
    "  --out FILE  the prefix file to write (default meridan.prf; - standard output)\n"
    "  --force     replace an existing prefix file; the old one is kept as FILE.bak\n"
    "  --wait      wait while the prefix-list editor has the list open (default: refuse)\n";

// One field of a record as CSV: the padding taken off, in UTF-8, quoted
// where a comma, a quote or a blank on the content side would not come
// back as it was. A NUL byte (a blank on the PC's screen) becomes U+2400,
// so that it comes back as a NUL.
std::string CsvField(const std::string& cp437, bool left) {
  const std::string bare = Unpadded(cp437, left);
  std::string s;
  for (unsigned char c : bare) {
    if (c == 0) platform::AppendUtf8(s, U'\u2400');
    else platform::AppendUtf8(s, platform::Cp437ToUnicode(c));
  }
  // A left-justified field is padded at its end, so a blank at its front is content; in a
  // right-justified field it is the blank at the end. FieldFromCsv trims unquoted text, so " DL"
  // written bare would come back as "DL".
  const bool blankInside = !bare.empty() && (left ? bare.front() == ' ' : bare.back() == ' ');
  // The bytes of a multi-byte UTF-8 letter are above 127, so none can be mistaken for a comma or a
  // quote here.
  if (!blankInside && s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    // A quote inside is written twice, which SplitCsv turns back into one: 5"A becomes "5""A".
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// Export writes this line and import compares a file's first row with it, so its names must stand
// in the order of kFields.
const char* const kCsvHeader = "Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator";

// fields and quoted run in step, one flag per field. line is where the row starts, which is not
// the row's number once a quoted field holds a line end or a blank line was dropped.
struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
  std::vector<bool> quoted;
};

// RFC 4180 rows: quoted fields may hold commas, quotes and line ends; CR LF
// or LF ends a row.
bool SplitCsv(const std::string& text, const std::string& name, std::vector<CsvRow>& rows, std::ostream& err) {
  size_t i = 0;
  int line = 1;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    // Each turn reads one field, and a comma asks for another even at the end of the text: "a,"
    // gives two fields, the second empty.
    for (;;) {
      std::string field;
      bool quoted = false;
      if (i < text.size() && text[i] == '"') {
        quoted = true;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            Error(err) << Shown(name) << ":" << row.line << ": a quoted field does not end\n";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Line ends inside quotes are counted so that later rows report their true line;
          // row.line stays at the line where this row began.
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
      // Text between a closing quote and the next comma has joined the field as it stands: "ab"cd
      // gives abcd, still marked as quoted.
      row.fields.push_back(field);
      row.quoted.push_back(quoted);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // CR and LF are each skipped if present, so a lone CR ends a row too, as does the end of the
      // text.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      break;
    }
    // A blank line yields one empty unquoted field and is dropped; a line holding just "" is kept
    // as a row.
    if (!(row.fields.size() == 1 && row.fields[0].empty() && !row.quoted[0])) rows.push_back(row);
  }
  return true;
}

std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// A CSV field back in code page 437.
std::string FieldFromCsv(const std::string& text, bool quoted) { return Cp437Text(quoted ? text : TrimBlanks(text)); }

bool RecordsFromCsv(const std::string& text, const std::string& name, std::string& bytes, size_t& count,
                    std::ostream& err) {
  std::vector<CsvRow> rows;
  // A UTF-8 byte order mark is cut off first; left in, it would become part of the first field
  // name and the header would not match.
  if (!SplitCsv(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text, name, rows, err)) return false;
  std::string header;
  if (!rows.empty())
    for (size_t i = 0; i < rows[0].fields.size(); ++i) header += (i ? "," : "") + TrimBlanks(rows[0].fields[i]);
  // Letter case and blanks around the names are ignored; the order, number and spelling of the
  // names are not.
  if (rows.empty() || Lower(header) != Lower(kCsvHeader)) {
    Error(err) << Shown(name) << ":1: not a prefix list CSV (its first line names the fields " << kCsvHeader << ")\n";
    return false;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.fields.size() != 7) {
      Error(err) << Shown(name) << ":" << row.line << ": " << row.fields.size() << " fields, not the 7 of "
                 << kCsvHeader << "\n";
      return false;
    }
    for (size_t k = 0; k < 7; ++k) {
      // Conversion comes before the width check because code page 437 takes one byte per
      // character: É is two bytes in UTF-8 but counts as one here.
      std::string value = FieldFromCsv(row.fields[k], row.quoted[k]);
      if (k == 0)
        for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (value.size() > size_t(kFields[k].Width)) {
        Error(err) << Shown(name) << ":" << row.line << ": " << kFields[k].Name << " \""
                   << Visible(platform::Cp437ToUtf8(value)) << "\" is longer than " << size_t(kFields[k].Width)
                   << " characters\n";
        return false;
      }
      // The fields are joined without separators, so the column order becomes the record's layout.
      // If a later row fails, bytes still holds the earlier records and the caller has to discard
      // them.
      bytes += Justified(value, kFields[k]);
    }
    ++count;
  }
  return true;
}

}  // namespace

int RunExportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("export-csv", args, {{"out", true, 'o'}}, 0, 1, kExportSynopsis, kExportHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string prefixFile = p.operands.empty() ? kDefaultPrefixFile : p.operands[0];
  const std::string output = p.Value('o', "-");
  std::string bytes;
  if (!ReadInput(prefixFile, kPrefixFileLimits, bytes, err)) return 1;
  std::string csv = std::string(kCsvHeader) + "\n";
  for (const std::string& image : SplitRecords(bytes)) {
    // The field at offset 0 opens the record, so it alone gets no comma in front.
    for (const RecordField& f : kFields) csv += (f.Offset != 0 ? "," : "") + CsvField(FieldOf(image, f), !f.Right);
    csv += '\n';
  }
  // A partial record is reported but does not stop the export: 100 bytes are two records of 46 and
  // 8 bytes left over.
  if (bytes.size() % kRecord != 0)
    Error(err) << Shown(prefixFile) << ": the last record is partial (" << bytes.size() % kRecord
               << " of 46 bytes); exported with blanks\n";
  // The true stands where import-csv passes its --force flag, so an existing CSV file is replaced
  // without being asked for.
  if (output != "-" && !TargetAllowed(output, true, err)) return 1;
  return WriteOutput(output, csv, false, out, err) ? 0 : 1;
}

int RunImportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Parsed p;
  if (int s = ParseCommand("import-csv", args, {{"out", true, 'o'}, {"force", false, 'f'}, {"wait", false, 'w'}}, 1,
                           1, kImportCsvSynopsis, kImportCsvHelp, p, out, err);
      s != kParsed)
    return s;
  const std::string input = p.operands[0], output = p.Value('o', kDefaultPrefixFile);
  // The list is held before the CSV is read, and writer stays in scope until the search file has
  // been mended.
  ListWriter writer;
  if (!writer.Hold(output, p.Has('w'), err)) return 1;
  std::string text, bytes;
  size_t count = 0;
  // The whole CSV is turned into records in memory before anything is written, so one bad row
  // leaves the old list in place.
  if (!ReadInput(input, kCsvLimits, text, err) || !RecordsFromCsv(text, input, bytes, count, err)) {
    if (output != "-") Error(err) << Visible(output) << " is left as it was\n";
    return 1;
  }
  if (!TargetAllowed(output, p.Has('f'), err)) return 1;
  if (!WriteOutput(output, bytes, true, out, err)) return 1;
  (output == "-" ? err : out) << Visible(output == "-" ? "standard output" : output) << ": " << count
                              << " prefix records from " << Shown(input) << "\n";
  // The exit status is that of mending the search file; by now the new list is already written,
  // even if this step fails.
  return MendSearchFile(output, out, err);
}

}  // namespace tools
