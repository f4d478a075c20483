// Printer ports: status bytes, the error tests of device output, a file
// port, a command port, the device width.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/runerror.h"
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
      {0x01, 24}, {0x08, 57}, {0x09, 57}, {0x20, 27}, {0x29, 27}, {0x21, 27}, {0x28, 27},
      {0x90, 0},  {0x10, 0},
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
  // The command closes its input at once and lives on: writes meet a
  // broken pipe, which must not kill the program.
  Attach(1, "|exec 0<&-; sleep 0.2");
  dos::SetDeviceWidth("lpt1:", 255);
  dos::Open("lpt1:", dos::Mode::Output, 10);
  int err = ErrorOf([] { dos::Write(10, "the first line starts the command\r\n"); });
  ::usleep(100 * 1000);
  for (int i = 0; i < 100 && err == 0; ++i) err = ErrorOf([] { dos::Write(10, "a line of text\r\n"); });
  EXPECT_EQ(err, 57);
  dos::Close(10);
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

  // A command that has died answers with the I/O error bit.
  Attach(3, "|exit 0");
  EXPECT_EQ(Int17(0x00, 'x', 2), 0x90);  // started; its end is not known yet
  ::usleep(200 * 1000);
  EXPECT_EQ(Int17(0x02, 0, 2) & 0x08, 0x08);
}
