// Whole pages through a pseudo-terminal (TERM=xterm-256color, 80x25),
// each beside a lower bound computed from the page itself:
//   - the viewer's first page (MRDN_E01 started for Info row 1) and its
//     first chapter opened;
//   - one PgDn in the prefix browser (MRDN_E02, All Prefix data, over the
//     real prefix list), in bytes, and in time beside `less` paging the same
//     records as lines in the same pseudo-terminal.
// The bytes received are fed into a terminal emulator (libvterm); the lower
// bound looks only at the screens before and after: the glyph bytes of every
// cell that changed, one colour change wherever the visible colours change
// (a blank's text colour counts as any), and one cursor move per row that
// changes (CR LF where it follows the row before, else an absolute move).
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

#include "common/handover.h"
#include "platform/cp437.h"
#include "tests/terminal/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child Spawn(const fs::path& dir, const std::vector<std::string>& argv) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Child c;
  c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LESS", "", 1);
    unsetenv("MERIDAN_FRONTEND");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return c;
}

// Reads until quietMs pass without output; lastByte gets the time of the last byte.
std::string Drain(int fd, int quietMs, Clock::time_point* lastByte = nullptr, int limitMs = 5000) {
  std::string got;
  auto start = Clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
    if (lastByte) *lastByte = Clock::now();
    if (Ms(Clock::now() - start) > limitMs) break;
  }
  return got;
}

void Send(int fd, const std::string& keys) {
  if (write(fd, keys.data(), keys.size()) < 0) std::perror("write");
}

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
size_t LowerBound(const Screen& before, const Screen& after, int rows = 25, int cols = 80) {
  size_t bytes = 0;
  bool penKnown = false;
  Look pen;
  int lastRow = -2;
  for (int r = 0; r < rows; ++r) {
    bool first = true;
    for (int c = 0; c < cols; ++c) {
      const Look& want = after[size_t(r * cols + c)];
      if (want.SameSight(before[size_t(r * cols + c)])) continue;
      if (first) {
        first = false;
        if (lastRow == r - 1 && c == 0) bytes += 2;  // CR LF
        else bytes += 3 + Digits(r + 1) + (c > 0 ? 1 + Digits(c + 1) : 0);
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

void Report(const char* what, size_t sent, size_t bound) {
  std::printf("%-44s %6zu bytes, lower bound %6zu, ratio %.3f (goal <= 1.15)\n", what, sent, bound,
              bound ? double(sent) / double(bound) : 0.0);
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
  Report("MRDN_E01 first page (from our clear on)", FromClear(start),
         7 + LowerBound(ClearedLike(page), page));
  std::printf("%-44s %6zu bytes (terminal set-up included)\n", "", start.size());
  Send(c.fd, "g");
  std::string more = Drain(c.fd, 200);
  emu.Feed(more);
  Screen before = Snapshot(emu);
  Send(c.fd, "p");
  std::string opened = Drain(c.fd, 300);
  emu.Feed(opened);
  Screen chapter = Snapshot(emu);
  Report("MRDN_E01 opening the chapter Preface", opened.size(), LowerBound(before, chapter));
  End(c);
}

void BrowserPgDn(const fs::path& dir, const fs::path& bin, int rounds) {
  Child c = Spawn(dir, {(bin / "meridan").string(), "start", "MRDN_E02", "--title", "1", "--row", "3"});
  termtest::Emulator emu;
  emu.Feed(Drain(c.fd, 300));
  Send(c.fd, "a");  // All Prefix data
  emu.Feed(Drain(c.fd, 300));
  std::vector<double> ms, bytes, ratio;
  for (int i = 0; i < rounds; ++i) {
    Screen before = Snapshot(emu);
    Clock::time_point sent = Clock::now(), last = sent;
    Send(c.fd, "\x1b[6~");
    std::string out = Drain(c.fd, 30, &last);
    emu.Feed(out);
    Screen after = Snapshot(emu);
    ms.push_back(Ms(last - sent));
    bytes.push_back(double(out.size()));
    size_t bound = LowerBound(before, after);
    ratio.push_back(bound ? double(out.size()) / double(bound) : 0);
    if (i == 0) Report("MRDN_E02 browser, one PgDn", out.size(), bound);
  }
  std::printf("MRDN_E02 browser PgDn, median of %d: %.0f bytes, ratio to its lower bound %.3f, %.3f ms\n",
              rounds, Median(bytes), Median(ratio), Median(ms));
  End(c);

  // less over the same records, one line each (46 bytes of code page 437 as UTF-8).
  {
    std::ifstream in(dir / "meridan.prf", std::ios::binary);
    std::ofstream outText(dir / "records.txt", std::ios::binary);
    std::string rec(46, '\0');
    while (in.read(rec.data(), 46)) outText << platform::Cp437ToUtf8(rec) << "\n";
  }
  Child l = Spawn(dir, {"/usr/bin/less", "records.txt"});
  Drain(l.fd, 300);
  std::vector<double> lessMs, lessBytes;
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point sent = Clock::now(), last = sent;
    Send(l.fd, " ");
    std::string out = Drain(l.fd, 30, &last);
    lessMs.push_back(Ms(last - sent));
    lessBytes.push_back(double(out.size()));
  }
  Send(l.fd, "q");
  End(l);
  double ours = Median(ms), theirs = Median(lessMs);
  std::printf("less records.txt, space, median of %d: %.0f bytes, %.3f ms\n", rounds, Median(lessBytes), theirs);
  std::printf("browser PgDn time / less page time: %.2f (goal <= 1.5)\n", theirs > 0 ? ours / theirs : 0.0);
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
