// The prefix file "meridan.prf": 46-byte records back to back, numbered
// from 1, file number 1. Every other unit reads and writes it only through
// these routines and the record buffer of the editor state.
//
//  offset width field     justification
//   0      5    Prefix     left
//   5     20    Country    left
//  25      5    CqZone     left
//  30      2    ItuZone    right
//  32      3    Azimuth    right
//  35      5    Distance   right
//  40      6    Locator    left
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace prefixedit {

constexpr int kPrefixFileNumber = 1;
extern const char* const kPrefixFileName;  // "meridan.prf"

// Opens "meridan.prf" as random file 1 with record length 46, read/write,
// created when missing. Does not compute the record count.
void OpenPrefixFile();
// Reads record Editor().CurrentRecord into the record buffer. A partial last
// record reads as its bytes followed by blanks.
void GetPrefixRecord();
// Writes the record buffer, each field justified and padded to its width
// (a longer value is cut to the width), as record Editor().CurrentRecord.
// Writing past a partial last record fills the rest of it with blanks, so
// its bytes stay where they are and still read back the same.
void PutPrefixRecord();
void ClosePrefixFile();

// Length of file 1 / 46, rounded to the nearest whole number.
int32_t PrefixRecordCount();
// Sets Editor().RecordCount from the open file and returns it.
int32_t CountPrefixRecords();

// Appends the record buffer as record count + 1 and recounts. Does not
// touch the search file (callers add the entry themselves).
void AppendPrefixRecord();

// The record buffer as one 46-byte image, exactly as after GetPrefixRecord;
// and back.
std::string RecordImage();
void SetRecordFromImage(const std::string& image);

// Mark table: mark[n] != 0 drops record n on rewrite (element 0 unused).
using MarkTable = std::vector<uint8_t>;

// In-memory prefix table of a deletion run: the Prefix (5 bytes) of each
// record the run keeps, in record order, which is all the new search file
// needs; the records themselves go from the old file to the new one
// without being held.
using PrefixTable = std::vector<std::array<char, 5>>;

// Reads the open file 1 (Editor().RecordCount records) in record order,
// progress at row 17, column 49, and fills table with the prefixes of the
// records mark keeps.
void LoadPrefixTable(const MarkTable& mark, PrefixTable& table);
// Replaces the prefix file by its unmarked records in order, read again
// from the open file 1 as they are written; progress at row 18, column 49,
// over the kept records (count - marked). Leaves file 1 closed (the caller
// reopens it and recounts). The new file is written beside the old one and
// replaces it in one rename once its data is on disk.
void RewritePrefixFile(const MarkTable& mark, int32_t marked);
// Reads records first..first+count-1 of the open file 1 into images (46
// bytes each), in one statement; a partial last record reads as its bytes
// followed by blanks, records past the end as blanks.
void ReadPrefixRecords(int32_t first, int32_t count, char* images);

}  // namespace prefixedit
