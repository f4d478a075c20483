// SPDX-License-Identifier: GPL-3.0-or-later
// Printer ports: status bytes, the error tests of device output, a file
// port, a command port, the device width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "tests/support/run_error.h"
#include "tests/support/scratch_dir.h"

using namespace testsupport;

namespace {

struct Printers : ::testing::Test {
  ScratchDir dir;
  void SetUp() override {
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) ::unsetenv(v);
    dos::ResetPrinters();
  }
  void TearDown() override {
    dos::CloseAll();
    for (int p = 1; p <= 3; ++p) dos::SetPrinterFault(p, 0);
    dos::ResetPrinters();
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) ::unsetenv(v);
  }
  static void Attach(int port, const std::string& where) {
    std::string var = "MERIDAN_LPT" + std::to_string(port);
    ::setenv(var.c_str(), where.c_str(), 1);
  }
  // Prints text on "lptN:" as the manual output does: width 255, file 10.
  static void Print(int port, const std::string& text) {
    std::string dev = "lpt" + std::to_string(port) + ":";
    dos::SetDeviceWidth(dev, 255);
    dos::Open(dev, dos::Mode::Output, 10);
    dos::Write(10, text);
    dos::Close(10);
  }
};

uint8_t Int17(uint8_t ah, uint8_t al, uint16_t port) {
  platform::Regs r;
  r.ax = uint16_t(ah << 8 | al);
  r.dx = port;
  platform::Int17(r);
  return r.ah();
}

}  // namespace

TEST_F(Printers, StatusBytesOfThePorts) {
  Attach(2, "printout.txt");
  Attach(3, dir.path() + "/nodir/printout.txt");
  // Not attached: time-out, as a BIOS gives it for a port with nothing on it.
  EXPECT_EQ(dos::PrinterStatus(1), 0x01);
  EXPECT_EQ(dos::PrinterWrite(1, 'A'), 0x01);
  EXPECT_EQ(Int17(0x00, 'A', 0), 0x01);
  // A file: selected and not busy.
  EXPECT_EQ(dos::PrinterStatus(2), 0x90);
  EXPECT_EQ(Int17(0x00, 'A', 1), 0x90);
  EXPECT_EQ(Int17(0x02, 0, 1), 0x90);
  EXPECT_EQ(Int17(0x01, 0, 1), 0x90);  // init ends the job
  EXPECT_EQ(ReadFile("printout.txt"), "A");
  // A file that cannot be opened: I/O error, asked or printed to.
  EXPECT_EQ(dos::PrinterStatus(3) & 0x08, 0x08);
  EXPECT_EQ(dos::PrinterWrite(3, 'A') & 0x08, 0x08);
  // Ports beyond 3 do not exist.
  EXPECT_EQ(dos::PrinterWrite(4, 'A'), 0x01);
}

TEST_F(Printers, DeviceOutputTestsOutOfPaperThenIoErrorThenTimeOut) {
  const struct {
    uint8_t status;
    int number;
  } cases[] = {
      {0x01, 24}, {0x08, 57}, {0x09, 57}, {0x20, 27}, {0x29, 27}, {0x21, 27}, {0x28, 27}, {0x90, 0}, {0x10, 0},
  };
  Attach(1, "printout.txt");
  for (const auto& c : cases) {
    dos::SetPrinterFault(1, c.status);
    dos::Open("LPT1:", dos::Mode::Output, 10);
    EXPECT_EQ(ErrorOf([] { dos::Write(10, "x"); }), c.number) << std::hex << int(c.status);
    dos::SetPrinterFault(1, 0);
    dos::Close(10);
  }
  // An unattached port ends in "Printer not on-line".
  EXPECT_EQ(ErrorOf([] { Print(2, "text\r\n"); }), 24);
}

TEST_F(Printers, FilePortReceivesEveryByteAndIsAppendedTo) {
  WriteFile("printout.txt", "before\r\n");
  Attach(1, dir.path() + "/printout.txt");
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  std::string text = "  User's manual\r\n" + all + "\r\n" + std::string(300, '\xC4') + "\r\n";
  Print(1, text);
  EXPECT_EQ(ReadFile("printout.txt"), "before\r\n" + text);
}

TEST_F(Printers, CommandPortFeedsThePipe) {
  Attach(2, "|cat > piped.txt");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " \xB3\xDB\r\n";
  Print(2, text);  // Close waits for the command
  EXPECT_EQ(ReadFile("piped.txt"), text);
}

TEST_F(Printers, CommandThatStopsReadingIsAnIoErrorNotADeadProgram) {
  // The command closes its input at once and lives on: the job meets a
  // broken pipe, which must not kill the program, and is not printed.
  Attach(1, "|exec 0<&-; sleep 0.2");
  dos::SetDeviceWidth("lpt1:", 255);
  dos::Open("lpt1:", dos::Mode::Output, 10);
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(ErrorOf([] { dos::Write(10, "a line of text\r\n"); }), 0);  // more than a pipe holds
  EXPECT_EQ(ErrorOf([] { dos::Close(10); }), 57);
  dos::CloseAll();
}

TEST_F(Printers, FailingCommandIsReportedAtTheLatestOnClose) {
  Attach(1, "|exit 3");
  int err = ErrorOf([] {
    dos::Open("lpt1:", dos::Mode::Output, 10);
    dos::Write(10, "text\r\n");
    dos::Close(10);
  });
  EXPECT_EQ(err, 57);
  dos::CloseAll();
  Attach(1, "|no-such-print-command-here");
  EXPECT_EQ(ErrorOf([] { Print(1, "text\r\n"); }), 57);
}

TEST_F(Printers, RetryAfterThePrinterIsSwitchedOnPrintsTheLine) {
  dos::Open("lpt1:", dos::Mode::Output, 10);
  std::vector<int> reports;
  platform::ArmErrorHandler([&](int number, int) {
    reports.push_back(number);
    Attach(1, "printout.txt");  // the user switches the printer on
    return true;                // and answers Retry
  });
  RT(dos::Write(10, "the line\r\n"));
  platform::DisarmErrorHandler();
  dos::Close(10);
  EXPECT_EQ(reports, std::vector<int>{24});
  EXPECT_EQ(ReadFile("printout.txt"), "the line\r\n");
}

TEST_F(Printers, DeviceWidthBreaksLongLines) {
  Attach(1, "w80.txt");
  Attach(2, "w10.txt");
  Attach(3, "w255.txt");
  std::string line(100, 'x');
  EXPECT_EQ(dos::DeviceWidth("LPT1:"), 80);
  dos::Open("lpt1:", dos::Mode::Output, 10);  // the width starts at 80
  dos::Write(10, line + "\r\n");
  dos::Close(10);
  EXPECT_EQ(ReadFile("w80.txt"), std::string(80, 'x') + "\r\n" + std::string(20, 'x') + "\r\n");

  dos::SetDeviceWidth("lpt2:", 10);
  dos::Open("lpt2:", dos::Mode::Output, 10);
  dos::Write(10, std::string(10, 'a') + "\r\n" + std::string(25, 'b'));
  dos::Close(10);
  EXPECT_EQ(ReadFile("w10.txt"), std::string(10, 'a') + "\r\n" + std::string(10, 'b') + "\r\n" +
                                     std::string(10, 'b') + "\r\n" + std::string(5, 'b'));

  dos::SetDeviceWidth("lpt3:", 255);
  dos::Open("lpt3:", dos::Mode::Output, 10);
  dos::Write(10, std::string(600, 'y'));
  dos::Close(10);
  EXPECT_EQ(ReadFile("w255.txt"), std::string(600, 'y'));

  EXPECT_EQ(ErrorOf([] { dos::SetDeviceWidth("lpt1:", 0); }), 5);
  EXPECT_EQ(ErrorOf([] { dos::SetDeviceWidth("lpt1:", 256); }), 5);
}

TEST_F(Printers, BiosServiceAloneDrivesACommandPort) {
  // Int 17h without the file layer: characters, status, init ending the job.
  Attach(3, "|cat > bios.txt");
  std::string text = "PRINTED BY THE BIOS\r\n\x0C";
  for (unsigned char c : text) EXPECT_EQ(Int17(0x00, c, 2), 0x90);
  EXPECT_EQ(Int17(0x02, 0, 2), 0x90);
  EXPECT_EQ(Int17(0x01, 0, 2), 0x90);  // init: the command gets the end of its input
  EXPECT_EQ(ReadFile("bios.txt"), text);

  // A failing command answers the init with the I/O error bit, every
  // time it is tried, and the job is not lost in between.
  Attach(3, "|cat >> tries.txt; exit 3");
  EXPECT_EQ(Int17(0x00, 'x', 2), 0x90);  // collected; nothing runs yet
  EXPECT_EQ(Int17(0x01, 0, 2), 0x18);
  EXPECT_EQ(Int17(0x01, 0, 2), 0x18);
  EXPECT_EQ(ReadFile("tries.txt"), "xx");
}

// A port that takes nothing (a FIFO nobody reads) is off line after the
// time-out, error 24, instead of hanging the program; once a reader is
// there, the retry prints.
TEST_F(Printers, APortThatTakesNothingWithinTheTimeOutIsNotOnLine) {
  ASSERT_EQ(::mkfifo("lpt.fifo", 0600), 0);
  Attach(1, dir.path() + "/lpt.fifo");
  ::setenv("MERIDAN_PRINTER_TIMEOUT", "0.2", 1);
  dos::SetDeviceWidth("lpt1:", 255);
  dos::Open("lpt1:", dos::Mode::Output, 10);
  EXPECT_EQ(ErrorOf([] { dos::Write(10, "line one\r\n"); }), 24);
  // A reader that opens and then takes nothing: the pipe fills, then the
  // port times out again rather than blocking.
  const int reader = ::open("lpt.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int err = 0;
  const std::string line(4000, 'x');
  for (int i = 0; i < 100 && err == 0; ++i) err = ErrorOf([&] { dos::Write(10, line + "\r\n"); });
  EXPECT_EQ(err, 24);
  ::close(reader);
  dos::CloseAll();
  ::unsetenv("MERIDAN_PRINTER_TIMEOUT");
}

// A print command is a spooler: it gets the whole printout as one job when
// the output ends; a failing command is error 57 at the Close, the retry
// runs the whole job again, and what the command said on its error output
// is kept in the print log.
TEST_F(Printers, ACommandPortPrintsTheWholeJobOrNothing) {
  // Fails the first time (after reading the job), prints the second.
  Attach(1,
         "|if [ -e tried ]; then cat > job.txt; else cat > /dev/null; touch tried; "
         "echo 'lp: Error - No default destination.' >&2; exit 1; fi");
  std::string text;
  for (int i = 1; i <= 784; ++i) text += "line " + std::to_string(i) + "\r\n";
  dos::SetDeviceWidth("lpt1:", 255);
  dos::Open("lpt1:", dos::Mode::Output, 10);
  for (size_t at = 0; at < text.size(); at += 9) dos::Write(10, text.substr(at, 9));
  EXPECT_FALSE(Exists("tried"));  // nothing runs before the output ends
  EXPECT_EQ(ErrorOf([] { dos::Close(10); }), 57);
  EXPECT_FALSE(Exists("job.txt"));
  EXPECT_EQ(ReadFile("meridan-print.log"), "lp: Error - No default destination.\n");
  EXPECT_EQ(ErrorOf([] { dos::Close(10); }), 0);  // Retry
  EXPECT_EQ(ReadFile("job.txt"), text);
  EXPECT_FALSE(dos::IsOpen(10));
}

// A command that ends without reading its whole job did not print it,
// however small the job (a job smaller than the pipe holds goes into the
// pipe whole, read or not): error 57 at the Close, and Retry sends the
// whole job again; a command that reads it all and exits 0 printed it.
TEST_F(Printers, ACommandThatDoesNotReadTheWholeJobIsAnIoError) {
  std::string manual;
  for (int i = 1; i <= 800; ++i) manual += "  line " + std::to_string(i) + std::string(68, ' ') + "\r\n";
  const std::string big = manual + manual + manual;  // more than a pipe holds
  const struct {
    const char* name;
    const char* command;
    std::string job;
    int error;
  } cases[] = {
      {"reads nothing", "|exit 0", manual, 57},
      {"reads nothing, a job of one line", "|exit 0", "x\r\n", 57},
      {"reads nothing, more than a pipe holds", "|exit 0", big, 57},
      {"reads 100 bytes", "|head -c 100 >read.txt", manual, 57},
      {"reads 100 bytes of a short job", "|head -c 100 >read.txt", "short\r\n", 0},
      {"reads all", "|cat >job.txt", manual, 0},
      {"reads all of one line", "|cat >job.txt", "x\r\n", 0},
      {"reads all of a long job", "|cat >job.txt", big, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("job.txt");
    Attach(1, c.command);
    dos::SetDeviceWidth("lpt1:", 255);
    dos::Open("lpt1:", dos::Mode::Output, 10);
    dos::Write(10, c.job);
    EXPECT_EQ(ErrorOf([] { dos::Close(10); }), c.error);
    if (c.error == 0) {
      if (std::string(c.command).find("job.txt") != std::string::npos) {
        EXPECT_EQ(ReadFile("job.txt"), c.job);
      }
      EXPECT_FALSE(dos::IsOpen(10));
      continue;
    }
    // The printer is fixed (a command that reads): Retry prints all of it.
    Attach(1, "|cat >job.txt");
    EXPECT_EQ(ErrorOf([] { dos::Close(10); }), 0);
    EXPECT_EQ(ReadFile("job.txt"), c.job);
    EXPECT_FALSE(dos::IsOpen(10));
  }
}

// A port marked as taking UTF-8 gets box lines and accented letters as
// UTF-8 and LF line ends; the plain port gets the program's bytes.
TEST_F(Printers, AUtf8PortTranslatesCodePage437AndLineEnds) {
  const std::string text = "\xC9\xCD\xBB Caf\x82 \x81\r\n\r\nend\r";
  const struct {
    const char* utf8;
    std::string want;
  } cases[] = {
      {nullptr, text},
      {"1", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Caf\xC3\xA9 \xC3\xBC\n\nend\r"},
  };
  for (const auto& c : cases) {
    for (const char* where : {"|cat > out.txt", "out.txt"}) {
      SCOPED_TRACE(std::string(where) + (c.utf8 ? " utf-8" : ""));
      std::remove("out.txt");
      Attach(2, where);
      if (c.utf8) ::setenv("MERIDAN_LPT2_UTF8", c.utf8, 1);
      else ::unsetenv("MERIDAN_LPT2_UTF8");
      Print(2, text);
      EXPECT_EQ(ReadFile("out.txt"), c.want);
    }
  }
  ::unsetenv("MERIDAN_LPT2_UTF8");
}
