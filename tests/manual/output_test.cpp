// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "manual_fixture.h"
#include "platform/dos/dos_testing.h"
#include "platform/os/cp437.h"

using manual_test::Pad;
using manual_test::ReadFile;
using manual_test::StoredText;
using manual_test::WriteFile;
using platform::ScriptStep;
namespace key = platform::key;

namespace {

// A heading, a text line with box characters, an empty line and a text
// line that happens to look like a heading.
const std::vector<std::string> kLines = {
    "< 11>Preface.",
    platform::Utf8ToCp437(" ┌─┐ box, commas, \"none\""),
    "",
    "<abc>looks like a heading",
};

// What the written manual must be, byte for byte.
std::string Expected() {
  std::string s = "  User's manual of the programme:       MERIDAN.EXE\r\n";
  s += "  " + std::string(49, '-') + "\r\n";
  s += "\r\n";
  s += "  " + Pad("Preface.") + "\r\n";
  s += "  " + Pad(kLines[1]) + "\r\n";
  s += "  " + Pad("") + "\r\n";
  s += "  " + Pad("looks like a heading") + "\r\n";  // first five characters dropped
  s += "\r\n\r\n";
  return s;
}

class OutputTest : public manual_test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    std::vector<std::string> lines = kLines;
    lines[1] = lines[1].substr(0, lines[1].find('"'));  // a stored line holds no quote
    stored_ = StoredText(lines);
    Prepare(stored_);
  }
  int Write(int target, std::vector<ScriptStep> script) {
    return Run([target] { manual::WriteManual(target); }, std::move(script));
  }
  static std::string Message() { return platform::TextAt(22, 5, 27); }
  // The error the report window shows, seen when the report waits for S or R.
  std::function<void()> SeeError(int& number) {
    return [&number] { number = common::Common().ErrorNumber; };
  }
  std::string stored_;
};

std::string ExpectedOutput() {
  std::string e = Expected();
  // The stored fixture line 2 was cut before its quote.
  std::string cut = platform::Utf8ToCp437(" ┌─┐ box, commas, ");
  size_t at = e.find(Pad(kLines[1]));
  e.replace(at, 76, Pad(cut));
  return e;
}

TEST_F(OutputTest, UsersmanTxtShape) {
  // An existing, longer file is replaced, not appended to.
  WriteFile("USERSMAN.TXT", std::string(5000, 'x'));
  EXPECT_EQ(Write(manual::kTargetFile, {key::Char('y')}), 0);
  std::string out = ReadFile("USERSMAN.TXT");
  EXPECT_EQ(out, ExpectedOutput());

  // N + 5 lines, every manual line 78 characters, CR LF throughout, no form feed.
  std::vector<std::string> lines;
  size_t p = 0, q;
  while ((q = out.find("\r\n", p)) != std::string::npos) {
    lines.push_back(out.substr(p, q - p));
    p = q + 2;
  }
  EXPECT_EQ(p, out.size());
  ASSERT_EQ(lines.size(), kLines.size() + 5);
  EXPECT_EQ(lines[0].size(), 51u);
  for (size_t i = 3; i < 3 + kLines.size(); ++i) EXPECT_EQ(lines[i].size(), 78u) << i;
  EXPECT_EQ(out.find('\f'), std::string::npos);
  EXPECT_EQ(out.find('\r'), out.find("\r\n"));
}

TEST_F(OutputTest, QuestionAndAnswers) {
  struct Case {
    int target;
    std::string question;
  } targets[] = {
      {manual::kTargetFile, "Make:  USERSMAN.TXT ? (y/N)"},
      {manual::kTargetLpt1, "Printer LPT1 ready  ? (y/N)"},
      {manual::kTargetLpt2, "Printer LPT2 ready  ? (y/N)"},
      {manual::kTargetLpt3, "Printer LPT3 ready  ? (y/N)"},
  };
  for (const auto& t : targets) {
    Write(t.target, {[&] {
                       EXPECT_EQ(Message(), t.question);
                       EXPECT_EQ(platform::AttrAt(22, 5), 0x70);
                       EXPECT_EQ(platform::TextAt(21, 3, 1), platform::Utf8ToCp437("┌"));
                       EXPECT_EQ(platform::TextAt(23, 33, 1), platform::Utf8ToCp437("┘"));
                       EXPECT_EQ(platform::TextAt(25, 1, 80), std::string(80, ' '));  // help line cleared
                     },
                     key::Esc});
    EXPECT_EQ(platform::TextAt(25, 1, 19), " ESC-Previous Menu ");
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }

  struct Answer {
    uint16_t key;
    bool writes;
  } answers[] = {
      {key::Char('y'), true},  {key::Char('Y'), true}, {key::Char('n'), false}, {key::Char('N'), false},
      {key::Enter, false},     {key::Esc, false},      {key::F1, false},        {0x1500, false},  // Alt+Y
      {key::Char('j'), false},
  };
  for (const auto& a : answers) {
    std::remove("USERSMAN.TXT");
    EXPECT_EQ(Write(manual::kTargetFile, {a.key}), 0);
    EXPECT_EQ(std::filesystem::exists("USERSMAN.TXT"), a.writes) << std::hex << a.key;
  }
}

TEST_F(OutputTest, EmptyManualWritesNothing) {
  manual::ResetViewer();
  Prepare(StoredText({}));
  WriteFile("USERSMAN.TXT", "old text");
  EXPECT_EQ(Write(manual::kTargetFile,
                  {key::Char('y'), [] { EXPECT_EQ(Message(), "No texts found............."); }, key::Char('x')}),
            0);
  EXPECT_EQ(fe_.Remaining(), 0u);
  EXPECT_EQ(ReadFile("USERSMAN.TXT"), "old text");
  // Nor is a missing file created.
  std::remove("USERSMAN.TXT");
  Write(manual::kTargetFile, {key::Char('y'), key::Esc});
  EXPECT_FALSE(std::filesystem::exists("USERSMAN.TXT"));
}

TEST_F(OutputTest, PrinterGetsTheSameTextWithoutLineBreaks) {
  setenv("MERIDAN_LPT3", Path("printer3").c_str(), 1);
  EXPECT_EQ(Write(manual::kTargetLpt3, {key::Char('Y')}), 0);
  EXPECT_EQ(ReadFile(Path("printer3")), ExpectedOutput());
  EXPECT_EQ(dos::DeviceWidth("lpt3:"), 255);
}

TEST_F(OutputTest, PortWithoutPrinterThenRetry) {
  int number = 0;
  std::string progress;
  EXPECT_EQ(Write(manual::kTargetLpt2, {key::Char('y'),
                                        [&] {
                                          number = common::Common().ErrorNumber;
                                          progress = Message();  // the output window is still open
                                          setenv("MERIDAN_LPT2", Path("printer2").c_str(), 1);
                                        },
                                        key::Char('r')}),
            0);
  EXPECT_EQ(number, 24);
  EXPECT_EQ(progress, "Busy with printing to  LPT2");
  EXPECT_EQ(ReadFile(Path("printer2")), ExpectedOutput());
}

TEST_F(OutputTest, PrinterStatusDecidesTheError) {
  struct Case {
    uint8_t status;
    int error;
  } cases[] = {
      {0x30, 27},  // out of paper
      {0x39, 27},  // out of paper wins over I/O error and time-out
      {0x18, 57},  // I/O error
      {0x09, 57},  // I/O error wins over time-out
      {0x01, 24},  // time-out
  };
  for (const auto& c : cases) {
    std::string file = Path("printer1_" + std::to_string(c.status));
    setenv("MERIDAN_LPT1", file.c_str(), 1);
    dos::SetPrinterFault(1, c.status);
    int number = 0;
    Write(manual::kTargetLpt1,
          {key::Char('y'), SeeError(number), [] { dos::SetPrinterFault(1, 0); }, key::Char('R')});
    EXPECT_EQ(number, c.error) << std::hex << int(c.status);
    EXPECT_EQ(ReadFile(file), ExpectedOutput()) << std::hex << int(c.status);
  }
}

TEST_F(OutputTest, RetryPrintsTheFailedLineAgainFromItsStart) {
  // A printer that takes the characters of the first line and then fails
  // at its end; after Retry the whole line comes out once.
  setenv("MERIDAN_LPT1", "/dev/full", 1);
  int number = 0, reports = 0;
  Write(manual::kTargetLpt1, {key::Char('y'),
                              [&] {
                                number = common::Common().ErrorNumber;
                                ++reports;
                                setenv("MERIDAN_LPT1", Path("printer1").c_str(), 1);
                              },
                              key::Char('r')});
  EXPECT_EQ(number, 57);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(ReadFile(Path("printer1")), ExpectedOutput());
}

TEST_F(OutputTest, RetryAfterAFailureLaterInTheJobRepeatsOnlyThatLine) {
  // The printer's file may grow to 150 bytes: header lines 1 to 3 (108
  // bytes) go out, the fourth line stops part-way. Retry sends that line
  // again from its start, and nothing before it.
  std::string file = Path("printer1");
  setenv("MERIDAN_LPT1", file.c_str(), 1);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 150;
  setrlimit(RLIMIT_FSIZE, &small);
  int number = 0;
  Write(manual::kTargetLpt1, {key::Char('y'),
                              [&] {
                                number = common::Common().ErrorNumber;
                                setrlimit(RLIMIT_FSIZE, &old);
                              },
                              key::Char('r')});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(number, 57);
  std::string out = ExpectedOutput();
  size_t line4 = out.find("  Preface.");
  ASSERT_EQ(line4, 108u);
  EXPECT_EQ(ReadFile(file), out.substr(0, 150) + out.substr(line4));
}

TEST_F(OutputTest, FileErrorsThenRetry) {
  struct Case {
    dos::Op op;
    int err, skip, error;
  } cases[] = {
      {dos::Op::Write, ENOSPC, 4, 61},  // disk full in the middle of the manual
      {dos::Op::Open, EROFS, 0, 70},    // write-protected
      {dos::Op::Open, ENOMEDIUM, 0, 71},
      {dos::Op::Close, ENOSPC, 0, 61},
  };
  for (const auto& c : cases) {
    std::remove("USERSMAN.TXT");
    dos::ClearFaults();
    dos::InjectFault(c.op, c.err, c.skip, 1);
    int number = 0;
    Write(manual::kTargetFile, {key::Char('y'), SeeError(number), key::Char('r')});
    EXPECT_EQ(number, c.error);
    EXPECT_EQ(ReadFile("USERSMAN.TXT"), ExpectedOutput()) << c.error;
    EXPECT_EQ(toolkit::WindowCount(), 0);
  }
}

// Issue 17: a USERSMAN.TXT that is no file (a FIFO nobody reads) is a
// device that does not answer: the same time-out and error as a printer
// port, and Retry once a reader is there writes the manual to it.
TEST_F(OutputTest, AFifoNamedUsersmanTxtTimesOutAsAPrinterPortDoes) {
  ASSERT_EQ(::mkfifo("USERSMAN.TXT", 0600), 0);
  setenv("MERIDAN_PRINTER_TIMEOUT", "0.2", 1);
  int number = 0;
  std::string read, progress;
  std::thread reader;
  EXPECT_EQ(Write(manual::kTargetFile, {key::Char('y'),
                                        [&] {
                                          number = common::Common().ErrorNumber;
                                          progress = Message();
                                          setenv("MERIDAN_PRINTER_TIMEOUT", "30", 1);
                                          reader = std::thread([&read] {
                                            const int fd = ::open("USERSMAN.TXT", O_RDONLY);
                                            char buf[4096];
                                            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                                              read.append(buf, size_t(n));
                                            if (fd >= 0) ::close(fd);
                                          });
                                        },
                                        key::Char('r')}),
            0);
  reader.join();
  unsetenv("MERIDAN_PRINTER_TIMEOUT");
  EXPECT_EQ(number, 24);
  EXPECT_EQ(progress, "Make:  USERSMAN.TXT ? (y/N)");
  EXPECT_EQ(read, ExpectedOutput());
  EXPECT_EQ(toolkit::WindowCount(), 0);
}

TEST_F(OutputTest, StopEndsTheProgramLeavingThePartlyWrittenFile) {
  dos::InjectFault(dos::Op::Write, ENOSPC, 4, 0);  // the disk stays full
  int code = Write(manual::kTargetFile, {key::Char('y'), key::Char('s')});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fe_.Remaining(), 0u);
  std::string out = ReadFile("USERSMAN.TXT");
  EXPECT_EQ(out, ExpectedOutput().substr(0, out.size()));
  EXPECT_LT(out.size(), ExpectedOutput().size());
}

}  // namespace
