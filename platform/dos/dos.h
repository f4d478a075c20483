// SPDX-License-Identifier: GPL-3.0-or-later
// DOS files as the programs use them: files by number (1..255), opened in
// one of the modes below; devices "lpt1:".."lpt3:" as output files that
// print through the BIOS printer service. Every failure raises a run-time
// error (runerror.h) with the DOS error number of its cause (53 file not
// found, 61 disk full, 70 permission denied, 57 device I/O error; the
// table is ErrorNumberOfErrno). Names of existing files are found whatever their case, as on DOS; a
// new file is created with the name as written. Names are used relative to
// the current directory; a DOS path (with backslashes or a "C:" drive) is
// turned into the Linux path first.
//
// File access is buffered. Random, binary and input files keep a fixed
// cache of kCachePages pages of kCachePageSize bytes per open file, read
// from the disk in 512-byte sectors as far as the work needs them (whole
// pages for work in file order); output files gather their bytes in one
// buffer of 16 pages. Reads and writes of a record cost a copy, not a
// system call, with one exception: a record read out of file order from a
// page not cached, the first in that page, is read from the file straight
// (a sparse walk through a large file reads each such record once, and a
// page taken for it would cost fresh memory). Memory stays bounded
// whatever the file size. Changes reach the operating system when a page
// is pushed out of the cache, when the program waits for a key
// (HandOverWrites), and all of them on Close and Commit: a failure there
// (a full disk found only then) raises its error at that point and keeps
// the changes, so a retry of the Close or Commit writes them again. Changed pages that meet (a record across two
// pages) go out in one system call, so a write never stops between two pages that hold one record. Only Commit and
// ReplaceWith wait for the disk (fsync).
//
// What a file holds after the program is killed (SIGKILL): every byte
// handed to the system before the kill (what Close, Commit or a key wait
// handed over), exactly; of later writes, any part or none, never other
// bytes (a byte not yet handed over reads as it was, or as zero past the
// old end). Every record is whole, old or new, with one exception Linux
// leaves open: a kill that lands inside a write can stop it at a 4 KiB
// boundary of the file, so the one record lying across that boundary may
// come out new before it and old after it. SIGTERM, SIGINT and SIGHUP
// never cut a record: the statement under way ends first, then every open
// file's pending bytes are handed over, the scratch copies are removed
// (MarkScratch) and the program ends on the signal.
//
// A file is written only while it is still the one of its name: when an
// outside copy or restore has put another file in its place, or removed
// it, writing its changes is error 53 (the changes stay cached, so that a
// retry after the file is back writes them), never a write into a file
// nobody finds any more.
//
// A file open under two numbers at once: opening the second hands the
// first one's changes to the disk; after that each number caches on its
// own, as two DOS handles with buffers of their own do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

constexpr size_t kCachePageSize = 8192;
constexpr size_t kCachePages = 256;  // 2 MiB: a whole prefix list of 32767 records

enum class Mode {
  Input,       // sequential input; missing file is error 53
  Output,      // sequential output; created or emptied
  Append,      // sequential output at the end; created when missing
  Random,      // fixed-length records, read/write, created when missing
  Binary,      // bytes at positions, read/write, created when missing
  BinaryRead,  // bytes at positions, read only (a read-only file opens)
  // Bytes at positions, read only, from the whole file as it stood at one
  // moment (ReadSnapshot in whole_file.h), held in memory: for programs
  // that read beside another one that may be writing the file, so that
  // they never see a record half written. A file that is no regular file
  // is error 75; one that kept changing, error 70; one too large to hold,
  // error 7.
  Snapshot,
};

// Opens name as file number n (1..255). Error 55 when n is already open.
// A name whose directory part does not exist is error 76, a missing file 53.
void Open(std::string_view name, Mode mode, int n, int recordLength = 128);
// Closing a printer device ends its job (PrinterInit); a job that could not
// be delivered or whose print command failed is error 57, and the device
// stays open with its job so that a retry of the Close prints it whole.
void Close(int n);
// Closes every file without reports (the program is ending) and removes
// the scratch copies still marked; a flush that fails here is not raised.
// Close each file to have its errors raised.
void CloseAll();
// Hands every open file's cached changes to the operating system (no
// fsync): the machine does it before the program waits for a key, so that
// a record the user saved is the system's before the next key. A failure
// keeps the changes cached and raises nothing; Close or Commit raises it.
void HandOverWrites();
// A file written beside another to replace it whole (a sort's or a
// deletion's copy): removed on every way out that did not put it in place
// (CloseAll, an end signal), forgotten once ReplaceWith, Rename or Kill
// has used it. At most 8 at a time.
void MarkScratch(std::string_view name);
// The end signals' part of the files (async-signal-safe, between two
// statements only): every pending byte handed over, scratch copies removed.
void EndFilesInSignal();
bool IsOpen(int n);
// A file opened as a Snapshot: its name still leads to the same file, and
// nothing has written to it since its bytes were taken.
bool SnapshotCurrent(int n);

// Files only one program may write at a time (the prefix-list editor's
// list and search file). While a guard is set, opening one of names
// (whatever its case, in the current folder) first takes the lock at
// lockPath for this process as program (platform/os/file_lock.h); a lock
// another program holds is error 70, as DOS answers a file another program
// has locked, and a Retry of the open tries again. Where no lock file can
// be made (a folder this user may not write in) the files open unlocked.
// The lock stays, across closes and reopens, until ReleaseGuard or
// CloseAll.
void GuardFiles(std::vector<std::string> names, const std::string& lockPath, const std::string& program);
void ReleaseGuard();

// Random files, records numbered from 1. Bytes past the end of the file
// read as blanks (a partial last record reads as its bytes and then
// blanks); writing past the end extends the file (a gap reads as zero
// bytes, as DOS leaves it). A write changes only the bytes of its record,
// so a partial last record is never cut or shifted.
void GetRecord(int n, int64_t record, char* buffer);        // recordLength bytes
void PutRecord(int n, int64_t record, const char* buffer);  // recordLength bytes
int RecordLength(int n);

// Binary files, byte offsets from 0. Reading past the end is error 62.
void ReadAt(int n, int64_t offset, char* buffer, size_t length);
void WriteAt(int n, int64_t offset, const char* buffer, size_t length);

// Length of the open file in bytes (LOF), writes still in the cache included.
int64_t Length(int n);

// Sequential input: the next byte, or -1 at the end of the file (a DOS text
// file ends at its length or at the first byte 26).
int ReadByte(int n);
bool AtEnd(int n);
// Sequential output (files and printer devices): the bytes as they stand.
// On a printer device every character goes through the BIOS printer
// service (with the device width's line breaks), and its status byte is
// tested in this order: bit 5 out of paper is error 27, bit 3 I/O error 57,
// bit 0 time-out 24. Characters before the failing one have been printed.
void Write(int n, std::string_view bytes);

// Data of file n is on disk (DOS commit): the cache written out, then fsync.
void Commit(int n);

// Files by name.
void Kill(std::string_view name);                         // delete; missing is 53
void Rename(std::string_view from, std::string_view to);  // replaces "to" in one step
// Replaces the file oldName by newName in one step once newName's data is
// on disk (the changes cached under any file number written out, fsync,
// rename, fsync of the directory), so that a failure or a kill at any
// moment leaves either the old file or the new one, whole. The way to
// rewrite a file: write it beside the old one under another name, close
// it, then ReplaceWith(thatName, oldName). A missing newName is error 53.
void ReplaceWith(std::string_view newName, std::string_view oldName);
// The Linux path of an existing file found whatever its case, or the name
// as written (made into a Linux path) when there is none.
std::string ResolveName(std::string_view name);

// Find-first: attribute bits of DOS directory entries.
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrVolume = 0x08,
                  kAttrDirectory = 0x10, kAttrArchive = 0x20;
struct DirEntry {
  std::string name;
  uint8_t attr = 0;
  int64_t size = 0;
};
// true when an entry matches spec (wildcards * and ? in the last part) and
// its attributes are allowed by mask: normal and archive files always are,
// hidden, system and directory entries only when their bit is in the mask
// (a file whose name starts with '.' counts as hidden).
bool FindFirst(std::string_view spec, uint8_t attrMask, DirEntry* found = nullptr);
// The match of a name against the last part of a find-first spec: * any
// run of characters, ? one character, letters in either case; a pattern
// ending in ".*" also takes a name without a dot ("*.*" takes every name).
bool NameMatches(std::string_view pattern, std::string_view name);

// Printer ports 1..3: what MERIDAN_LPTn says (unset: not attached; a path:
// a file or device appended to; "|command": a spooler, a command run by
// /bin/sh -c that gets the whole printout on its standard input as one
// job, its output thrown away and its error output appended to
// MERIDAN_PRINTER_LOG, default "meridan-print.log"). MERIDAN_LPTn_UTF8=1
// marks a port that takes UTF-8 with LF line ends: code page 437 and
// CR LF are translated on the way out, the programs' bytes unchanged.
// Sends one character through the BIOS printer service, returns the status
// byte (bit 0 time-out, bit 3 I/O error, bit 4 selected, bit 5 out of paper,
// bit 7 not busy):
//   not attached, or a file or device that
//   takes nothing within MERIDAN_PRINTER_TIMEOUT
//   seconds (default 10; a FIFO nobody reads)   01h (time-out)
//   file or spooler, working                    90h (selected, not busy)
//   file not writable                           18h (selected, I/O error)
// A file port gets its characters a line at a time (at each LF); a failure
// shows on the character that ends the line and drops the connection, so
// the next character (a retry) opens the file afresh. A spooler takes
// every character; its job prints when the output ends (Close of the
// device, PrinterInit), and a command that cannot start or fails (exit
// status not 0) is error 57 at that point, the job kept whole for the
// retry. Never a partial printout. A broken pipe never kills the program.
uint8_t PrinterWrite(int port, uint8_t ch);
// Delivers what a file port holds back and answers as PrinterWrite would.
uint8_t PrinterStatus(int port);
// Ends the current job: a file port's rest delivered and the file closed,
// a spooled job printed. Answers the status (18h when the job failed; a
// spooled job then stays for the next try).
uint8_t PrinterInit(int port);

// Device width of a printer device: after width printable characters on a
// line, output through Write on that device gets a CR LF
// first. 255 = no automatic line breaks; the width starts at 80. Names
// other than the printer devices are ignored; a width outside 1..255 is
// error 5.
void SetDeviceWidth(std::string_view device, int width);
int DeviceWidth(std::string_view device);
// Machine start (and tests): ends every printer job, widths back to 80.
void ResetPrinters();

}  // namespace dos
