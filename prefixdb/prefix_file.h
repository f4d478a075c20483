// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix file "meridan.prf": 46-byte records back to back, numbered
// from 1, file number 1. Every other unit reads and writes it only through
// these routines.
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
#include <string_view>
#include <vector>

namespace prefixdb {

class Progress;

// Field widths of a prefix record, in file order.
constexpr int kPrefixWidth = 5, kCountryWidth = 20, kCqZoneWidth = 5, kItuZoneWidth = 2, kAzimuthWidth = 3,
              kDistanceWidth = 5, kLocatorWidth = 6;
constexpr int kRecordLength = 46;

// One prefix record's fields. As read: their exact contents, padding
// included. As written: each value justified and padded to its width, a
// longer value cut to it.
struct PrefixRecord {
  std::string Prefix, Country, CqZone, ItuZone, Azimuth, Distance, Locator;
};

// The record layout, the one every reader and writer of the file follows:
// each field's name, its place in the 46-byte image and its justification
// (a right-justified field is padded with blanks on the left), in file
// order.
struct RecordField {
  const char* Name;
  std::string PrefixRecord::*Member;
  int Offset;
  int Width;
  bool Right;
};
inline constexpr RecordField kRecordFields[] = {
    {"Prefix", &PrefixRecord::Prefix, 0, kPrefixWidth, false},
    {"Country", &PrefixRecord::Country, 5, kCountryWidth, false},
    {"CqZone", &PrefixRecord::CqZone, 25, kCqZoneWidth, false},
    {"ItuZone", &PrefixRecord::ItuZone, 30, kItuZoneWidth, true},
    {"Azimuth", &PrefixRecord::Azimuth, 32, kAzimuthWidth, true},
    {"Distance", &PrefixRecord::Distance, 35, kDistanceWidth, true},
    {"Locator", &PrefixRecord::Locator, 40, kLocatorWidth, false},
};
inline constexpr const RecordField& kPrefixField = kRecordFields[0];
inline constexpr const RecordField& kAzimuthField = kRecordFields[4];
inline constexpr const RecordField& kLocatorField = kRecordFields[6];
// Azimuth and Distance side by side: the figures the distance pass works
// out from the Locator.
inline constexpr int kFiguresOffset = kAzimuthField.Offset, kFiguresWidth = kAzimuthWidth + kDistanceWidth;

// A field's bytes in a whole record image.
inline std::string_view FieldIn(std::string_view image, const RecordField& field) {
  return image.substr(size_t(field.Offset), size_t(field.Width));
}

constexpr int kPrefixFileNumber = 1;
extern const char* const kPrefixFileName;  // "meridan.prf"

// Opens "meridan.prf" as random file 1 with record length 46, read/write,
// created when missing. Does not compute the record count.
void OpenPrefixFile();
// The same, read only: for work that only reads, so that it runs on
// read-only media too, and reads the file as one moment held it beside a
// program that writes it (dos::Mode::Snapshot). Missing file: error 53.
void OpenPrefixFileToRead();
// Reads record number. A partial last record reads as its bytes followed
// by blanks.
PrefixRecord ReadPrefixRecord(int32_t number);
// Writes record as record number. Writing past a partial last record fills
// the rest of it with blanks, so its bytes stay where they are and still
// read back the same.
void WritePrefixRecord(int32_t number, const PrefixRecord& record);
void ClosePrefixFile();

// Length of file 1 / 46, rounded to the nearest whole number.
int32_t PrefixRecordCount();

// A record as its 46-byte image, exactly as the file holds it; and back
// (a shorter image reads as if followed by blanks, a longer one is cut).
std::string EncodeRecord(const PrefixRecord& record);
PrefixRecord DecodeRecord(std::string_view image);

// Mark table: mark[n] != 0 drops record n on rewrite (element 0 unused).
using MarkTable = std::vector<uint8_t>;

// In-memory prefix table: the Prefix (5 bytes) of each record kept, in
// record order, which is all a new search file needs.
using PrefixTable = std::vector<std::array<char, 5>>;

// Reads records 1..count of the open file 1 in record order and fills
// table with the prefixes of the records mark keeps. Progress over the
// count records; last, when given and count > 0, gets record count.
void LoadPrefixTable(int32_t count, const MarkTable& mark, PrefixTable& table, Progress& progress,
                     PrefixRecord* last = nullptr);
// The same reading without keeping anything: a deletion run's load, whose
// new search file is made from the new prefix file as it is read.
void LoadPrefixFile(int32_t count, Progress& progress, PrefixRecord* last = nullptr);
// Replaces the prefix file by the unmarked ones of its records 1..count in
// order, read again from the open file 1 as they are written; progress
// over the kept records (count - marked). Leaves file 1 closed (the caller
// reopens it and recounts). The new file is written beside the old one and
// replaces it in one rename once its data is on disk.
void RewritePrefixFile(int32_t count, const MarkTable& mark, int32_t marked, Progress& progress);
// Reads records first..first+count-1 of the open file 1 into images (46
// bytes each), in one statement; a partial last record reads as its bytes
// followed by blanks, records past the end as blanks.
void ReadPrefixRecords(int32_t first, int32_t count, char* images);

}  // namespace prefixdb
