// SPDX-License-Identifier: GPL-3.0-or-later
// Whole pages through a pseudo-terminal (TERM=xterm-256color, 80x25),
// each beside a lower bound computed from the page itself:
//   - the viewer's first page (MRDN_E01 started for Info row 1) and its
//     first chapter opened;
//   - one PgDn in the prefix browser (MRDN_E02, All Prefix data, over the
//     real prefix list), in bytes, and in time beside `less` paging the same
//     records as lines in the same kind of pseudo-terminal, the two paged
//     in turn.
// The bytes received are fed into a terminal emulator (libvterm); the lower
// bound looks only at the screens before and after: the glyph bytes of every
// cell that changed, one colour change wherever the visible colours change
// (a blank's text colour counts as any), and one cursor move per row that
// changes (the cheaper of an absolute move and, after the row above, CR LF
// with a move right).
// A first page may start from a clear in its commonest background (the
// clear's seven bytes are counted).
//
//   build/bin/bench_pages [COUNTRYFILE] [PGDN-ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/pty_child.h"
#include "common/handover.h"
#include "platform/os/cp437.h"
#include "tests/support/terminal_harness.h"

namespace {

using namespace benchpty;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void End(Child& c) {
  kill(c.pid, SIGTERM);
  Drain(c.fd, 50);
  waitpid(c.pid, nullptr, 0);
  close(c.fd);
}

// What a person sees of a cell.
struct Look {
  uint32_t ch = ' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  bool Blank() const { return ch == ' ' || ch == 0xA0; }
  bool SameSight(const Look& o) const {
    if (ch != o.ch || bg != o.bg || reverse != o.reverse) return false;
    return Blank() || (fg == o.fg && bold == o.bold && blink == o.blink);
  }
};
using Screen = std::vector<Look>;  // 25 x 80

Screen Snapshot(const termtest::Emulator& emu) {
  Screen s(size_t(emu.Rows() * emu.Cols()));
  for (int r = 0; r < emu.Rows(); ++r)
    for (int c = 0; c < emu.Cols(); ++c) {
      VTermScreenCell cell = emu.Cell(r, c);
      Look& l = s[size_t(r * emu.Cols() + c)];
      l.ch = emu.Char(r, c);
      l.fg = emu.Fg(r, c);
      l.bg = emu.Bg(r, c);
      l.bold = cell.attrs.bold;
      l.blink = cell.attrs.blink;
      l.reverse = cell.attrs.reverse;
    }
  return s;
}

size_t Digits(int n) { return std::to_string(n).size(); }

// The lower bound of the bytes that turn `before` into `after`.
// With crossGaps, getting past unchanged cells between two changed ones in
// a row costs the cheaper of writing them again and a move right (which any
// writer must pay one way or the other).
size_t LowerBound(const Screen& before, const Screen& after, bool crossGaps = false, int rows = 25, int cols = 80) {
  size_t bytes = 0;
  bool penKnown = false;
  Look pen;
  int lastRow = -2;
  for (int r = 0; r < rows; ++r) {
    bool first = true;
    int lastChanged = -1;
    for (int c = 0; c < cols; ++c) {
      const Look& want = after[size_t(r * cols + c)];
      if (want.SameSight(before[size_t(r * cols + c)])) continue;
      if (crossGaps && lastChanged >= 0 && c - lastChanged > 1) {
        size_t rewrite = 0;
        for (int g = lastChanged + 1; g < c; ++g) {
          std::string glyph;
          platform::AppendUtf8(glyph, char32_t(after[size_t(r * cols + g)].ch));
          rewrite += glyph.size();
        }
        int gap = c - lastChanged - 1;
        bytes += std::min(rewrite, size_t(gap == 1 ? 3 : 3 + Digits(gap)));
      }
      lastChanged = c;
      if (first) {
        first = false;
        // The cheaper of an absolute move and, after the row above, CR LF
        // and a move right.
        size_t absolute = 3 + Digits(r + 1) + (c > 0 ? 1 + Digits(c + 1) : 0);
        size_t below = 2 + (c == 0 ? 0 : c == 1 ? 3 : 3 + Digits(c));
        bytes += lastRow == r - 1 ? std::min(absolute, below) : absolute;
        lastRow = r;
      }
      std::string glyph;
      platform::AppendUtf8(glyph, char32_t(want.ch));
      bytes += glyph.size();
      // The parameters a colour change needs, each with its separator.
      size_t params = 0;
      auto param = [&](bool differs, size_t len) {
        if (!penKnown || differs) params += len + 1;
      };
      param(pen.bg != want.bg, want.bg >= 8 ? 3 : 2);
      param(pen.reverse != want.reverse, want.reverse ? 1 : 2);
      if (!want.Blank()) {
        param(pen.fg != want.fg, 2);
        param(pen.bold != want.bold, want.bold ? 1 : 2);
        param(pen.blink != want.blink, want.blink ? 1 : 2);
      }
      if (params > 0) bytes += 2 + params;  // ESC [ ... m, less one separator, plus m
      bool keepText = want.Blank() && penKnown;
      Look next = want;
      if (keepText) next.fg = pen.fg, next.bold = pen.bold, next.blink = pen.blink;
      pen = next;
      penKnown = true;
    }
  }
  return bytes;
}

// The screen after a clear in the commonest background of `page`.
Screen ClearedLike(const Screen& page) {
  std::map<int, int> count;
  for (const Look& l : page)
    if (l.Blank() && !l.reverse) ++count[l.bg];
  int bg = -1, best = -1;
  for (auto [b, n] : count)
    if (n > best) best = n, bg = b;
  Screen s(page.size());
  for (Look& l : s) l.bg = bg;
  return s;
}

// The bytes from our first clear on (what came before is the terminal's set-up).
size_t FromClear(const std::string& out) {
  size_t at = out.find("\x1b[H\x1b[2J");
  if (at == std::string::npos) return out.size();
  size_t sgr = out.rfind("\x1b[0m", at);
  return out.size() - (sgr == std::string::npos ? at : sgr);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Report(const char* what, size_t sent, size_t bound, size_t withGaps) {
  std::printf("%-44s %6zu bytes, lower bound %6zu, ratio %.3f (goal <= 1.15); with gaps crossed %6zu, ratio %.3f\n",
              what, sent, bound, bound ? double(sent) / double(bound) : 0.0, withGaps,
              withGaps ? double(sent) / double(withGaps) : 0.0);
}

void ViewerPages(const fs::path& dir, const fs::path& bin) {
  common::HandOver h;
  h.DataFile = "C:\\MERIDAN.DAT";
  h.MenuTitle = 1;
  h.MenuRow = 2;
  std::ofstream(dir / "$", std::ios::binary) << common::FormatHandOver(h) << "\r\n";
  Child c = Spawn(dir, {(bin / "MRDN_E01").string()});
  termtest::Emulator emu;
  std::string start = Drain(c.fd, 300);
  emu.Feed(start);
  Screen page = Snapshot(emu);
  Report("MRDN_E01 first page (from our clear on)", FromClear(start), 7 + LowerBound(ClearedLike(page), page),
         7 + LowerBound(ClearedLike(page), page, true));
  std::printf("%-44s %6zu bytes (terminal set-up included)\n", "", start.size());
  Send(c.fd, "g");
  std::string more = Drain(c.fd, 200);
  emu.Feed(more);
  Screen before = Snapshot(emu);
  Send(c.fd, "p");
  std::string opened = Drain(c.fd, 300);
  emu.Feed(opened);
  Screen chapter = Snapshot(emu);
  Report("MRDN_E01 opening the chapter Preface", opened.size(), LowerBound(before, chapter),
         LowerBound(before, chapter, true));
  End(c);
}

// The browser's PgDn and less's page (space) over the same records, one
// line each in less (46 bytes of code page 437 as UTF-8), both programs
// open side by side and paged in turn, the order turning round each round:
// the ratio is taken within a round.
void BrowserPgDn(const fs::path& dir, const fs::path& bin, int rounds) {
  {
    std::ifstream in(dir / "meridan.prf", std::ios::binary);
    std::ofstream outText(dir / "records.txt", std::ios::binary);
    std::string rec(46, '\0');
    while (in.read(rec.data(), 46)) outText << platform::Cp437ToUtf8(rec) << "\n";
  }
  Child c = Spawn(dir, {(bin / "meridan").string(), "start", "MRDN_E02", "--title", "1", "--row", "3"});
  termtest::Emulator emu;
  emu.Feed(Drain(c.fd, 300));
  Send(c.fd, "a");  // All Prefix data
  emu.Feed(Drain(c.fd, 300));
  Child l = Spawn(dir, {"/usr/bin/less", "records.txt"});
  Drain(l.fd, 300);
  std::vector<double> ms, bytes, ratio, gapRatio, lessMs, lessBytes, paired;
  auto browser = [&](int i) {
    Screen before = Snapshot(emu);
    Clock::time_point sent = Clock::now(), last = sent;
    Send(c.fd, "\x1b[6~");
    std::string out = Drain(c.fd, 30, "", &last);
    emu.Feed(out);
    Screen after = Snapshot(emu);
    size_t bound = LowerBound(before, after), withGaps = LowerBound(before, after, true);
    // The first PgDn only takes the cursor to the last row.
    if (i == 0) {
      Report("MRDN_E02 browser, first PgDn (cursor down)", out.size(), bound, withGaps);
      return;
    }
    if (i == 1) Report("MRDN_E02 browser, second PgDn (a new page)", out.size(), bound, withGaps);
    ms.push_back(Ms(last - sent));
    bytes.push_back(double(out.size()));
    ratio.push_back(bound ? double(out.size()) / double(bound) : 0);
    gapRatio.push_back(withGaps ? double(out.size()) / double(withGaps) : 0);
  };
  auto pager = [&] {
    Clock::time_point sent = Clock::now(), last = sent;
    Send(l.fd, " ");
    std::string out = Drain(l.fd, 30, "", &last);
    lessMs.push_back(Ms(last - sent));
    lessBytes.push_back(double(out.size()));
  };
  browser(0);
  for (int i = 1; i < rounds; ++i) {
    if (i % 2) {
      browser(i);
      pager();
    } else {
      pager();
      browser(i);
    }
    paired.push_back(lessMs.back() > 0 ? ms.back() / lessMs.back() : 0);
  }
  std::printf(
      "MRDN_E02 browser PgDn, median of %d pages: %.0f bytes, %.3f ms; ratio to the lower bound %.3f "
      "(max %.3f), with gaps crossed %.3f (max %.3f)\n",
      rounds - 1, Median(bytes), Median(ms), Median(ratio), *std::max_element(ratio.begin(), ratio.end()),
      Median(gapRatio), *std::max_element(gapRatio.begin(), gapRatio.end()));
  std::printf("less records.txt, space, median of %d: %.0f bytes, %.3f ms\n", rounds - 1, Median(lessBytes),
              Median(lessMs));
  const auto [lo, hi] = std::minmax_element(paired.begin(), paired.end());
  std::printf(
      "browser PgDn time / less page time, paired in turn: %.2f (%.2f - %.2f) over %zu rounds (goal <= 1.5)\n",
      Median(paired), *lo, *hi, paired.size());
  Send(l.fd, "q");
  End(l);
  End(c);
}

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::string countryFile = argc > 1 ? argv[1] : "/usr/share/hamradio-files/cty.dat";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("mrdn_bench_pages_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string in = "cd '" + dir.string() + "' && ";
  if (Shell(in + "'" + (bin / "mrdn-prefix").string() + "' import '" + countryFile + "' >/dev/null") != 0 ||
      Shell(in + "'" + (bin / "mrdn-prefix").string() + "' index >/dev/null") != 0 ||
      Shell(in + "'" + (bin / "meridan").string() + "' setup --call PA3XYZ --locator JO22FD >/dev/null") != 0) {
    std::fprintf(stderr, "bench_pages: could not prepare %s\n", dir.c_str());
    return 1;
  }
  std::printf("TERM=xterm-256color, 80x25, prefix file of %ju records\n",
              uintmax_t(fs::file_size(dir / "meridan.prf") / 46));
  ViewerPages(dir, bin);
  BrowserPgDn(dir, bin, rounds);
  fs::remove_all(dir);
  return 0;
}
