// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal in a locale whose character set is not UTF-8: the page in the
// locale's characters and the terminal's line-drawing set, typed letters as
// their code page 437 codes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/terminal/terminal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal_harness.h"

using namespace platform;
using termtest::Pty;
using termtest::TakeKey;
using termtest::Text;

namespace {

// The locale, made from the system's sources into the scratch folder;
// false where the sources or localedef are missing.
class Latin1Locale {
 public:
  explicit Latin1Locale(const std::string& dir) {
    std::string cmd = "localedef -i en_US -f ISO-8859-1 '" + dir + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    made_ = std::system(cmd.c_str()) == 0;
    if (!made_) return;
    ::setenv("LOCPATH", dir.c_str(), 1);
    ::setenv("LC_ALL", "en_US.ISO-8859-1", 1);
    made_ = std::setlocale(LC_CTYPE, "") != nullptr;
    std::setlocale(LC_CTYPE, "C");
  }
  ~Latin1Locale() {
    ::unsetenv("LOCPATH");
    ::unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
  }
  bool Made() const { return made_; }

 private:
  bool made_ = false;
};

}  // namespace

TEST(TerminalLocale, Latin1TerminalGetsLatin1LettersLineDrawingAndCloseAscii) {
  testsupport::ScratchDir dir;
  Latin1Locale locale(dir.path());
  if (!locale.Made()) GTEST_SKIP() << "no ISO-8859-1 locale can be made here (localedef, locales)";
  ResetMachine();
  // é ╔ ═ ╗ α ö ° ▒ ☺ in one colour, in a row of their own.
  Text(5, 10, "\x82\xC9\xCD\xBB\xE0\x94\xF8\xB1\x01", 0x1E);
  Pty pty;
  TerminalFrontEnd fe(TerminalFrontEnd::Options{pty.Slave(), pty.Slave(), "xterm", false});
  struct Attached {
    explicit Attached(FrontEnd* f) { AttachFrontEnd(f); }
    ~Attached() { AttachFrontEnd(nullptr); }
  } attached(&fe);
  ASSERT_TRUE(fe.TakeOver()) << fe.Problem();
  fe.Show();
  std::string out = pty.Drain(30);
  // xterm's line-drawing set: ESC ( 0 in, ESC ( B out; l q k are the
  // corners and the line. Latin-1 has é, ö and °, not α or ☺.
  const std::string row = "\xE9\x1b(0lqk\x1b(Ba\xF6\xB0\x1b(0a\x1b(Bo";
  EXPECT_NE(out.find(row), std::string::npos) << out;
  // Nothing outside Latin-1's letters and signs (no UTF-8 lead or trail bytes).
  size_t foreign = 0;
  for (unsigned char b : out) foreign += b >= 0x80 && b < 0xA0;
  EXPECT_EQ(foreign, 0u);
  // Typed in Latin-1: é and ß reach the program as code page 437 82h and E1h.
  pty.Send("\xE9\xDF");
  for (int waited = 0; waited < 2000 && KeyboardPending() < 2; waited += 50) fe.WaitForInput(50);
  ASSERT_EQ(KeyboardPending(), 2) << "typed Latin-1 letters did not arrive as two keys";
  EXPECT_EQ(TakeKey(), 0x0082);
  EXPECT_EQ(TakeKey(), 0x00E1);
  fe.Restore();
  EXPECT_TRUE(termtest::ShellModes(pty.Slave()));
}
