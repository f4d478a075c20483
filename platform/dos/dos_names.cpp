// SPDX-License-Identifier: GPL-3.0-or-later
// File names as DOS has them: found whatever their case, matched against
// wildcards, listed by find-first.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/internal/dos_internal.h"

namespace dos {
using namespace internal;
namespace {

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// * and ? wildcards, letters in either case. Greedy with one way back to
// the last star: linear in practice, never exponential however many stars.
bool WildMatch(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (p < pat.size() && (pat[p] == '?' || SameLetter(pat[p], s[i]))) {
      ++p;
      ++i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}
}  // namespace

bool NameMatches(std::string_view pat, std::string_view name) {
  if (WildMatch(pat, name)) return true;
  // As DOS matches: "*.*" and "NAME.*" also take names without an extension.
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return WildMatch(pat.substr(0, pat.size() - 2), name);
  return false;
}

std::string ResolveName(std::string_view name) {
  std::string path = LinuxPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  // Find each part whatever its case, as DOS does; from the first part that
  // is not there at all the rest stays as written.
  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  bool searching = true;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::string dir = out.empty() ? "." : out;
    std::string joined = out.empty() || out.back() == '/' ? out + part : out + "/" + part;
    if (searching && part != "." && part != ".." && ::lstat(joined.c_str(), &st) != 0) {
      std::string found;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
          if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
      if (found.empty()) searching = false;
      else joined = out.empty() || out.back() == '/' ? out + found : out + "/" + found;
    }
    out = joined;
  }
  return out;
}

bool FindFirst(std::string_view spec, uint8_t attrMask, DirEntry* found) {
  std::string path = LinuxPath(spec);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : ResolveName(path.substr(0, slash == 0 ? 1 : slash));
  std::string pat = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pat.empty()) return false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    std::string nm = e->d_name;
    if (nm == "." || nm == "..") continue;
    if (!NameMatches(pat, nm)) continue;
    struct stat st;
    std::string full = dir + "/" + nm;
    if (::stat(full.c_str(), &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= kAttrDirectory;
    else if (!S_ISREG(st.st_mode)) attr |= kAttrSystem;
    else attr |= kAttrArchive;
    if (nm[0] == '.') attr |= kAttrHidden;
    if ((st.st_mode & 0222) == 0 && !S_ISDIR(st.st_mode)) attr |= kAttrReadOnly;
    uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~attrMask) != 0) continue;
    if (found) {
      found->name = nm;
      found->attr = attr;
      found->size = st.st_size;
    }
    ok = true;
    break;
  }
  ::closedir(d);
  return ok;
}

}  // namespace dos
