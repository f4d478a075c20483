// SPDX-License-Identifier: GPL-3.0-or-later
// What the tool reads is bounded for every command, a gzipped country file
// reads as the plain one, and the file layer's failures come out in words:
// index and check bounded like export-csv, check on read-only files, a
// file-size limit reported instead of killing the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "tests/support/built_program.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"
#include "tools/prefix_tool.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kFixtures = std::string(MRDN_FIXTURES) + "/tools/";

// cty_small.dat's first two entities in the CSV form.
const char* const kSmallCsv =
    "PA,Netherlands,263,EU,14,27,52.28,-5.47,-1.0,PA PB PC =PA0ABC;\n"
    "K,United States of America,291,NA,05,08,37.60,91.87,5.0,AA K N W KH6(31)[61]<21.12/157.48>{OC}~10.0~;\n";

// text as one gzip member.
std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A file of size bytes that takes no room on the disk.
void Sparse(const std::string& name, off_t size) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

class Bounds : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return tools::RunPrefixTool(args, out_, err_);
  }
  void TearDown() override { dos::ClearFaults(); }
  testsupport::ScratchDir scratch_;
  std::ostringstream out_, err_;
};

// Every command that reads a country file, with FILE where it goes.
std::vector<std::vector<std::string>> CountryFileCommands(const std::string& file) {
  return {{"import", file, "--out", "new.prf"},
          {"update", file, "list/meridan.prf"},
          {"lookup", "--prefix-file", "list/meridan.prf", "--country-file", file, "PA3XYZ"},
          {"diff", file, kFixtures + "cty_small.dat"},
          {"map", "--from", "JO22", "--prefix-file", "list/meridan.prf", "--country-file", file, "--out", "new.svg"}};
}

TEST_F(Bounds, EveryCommandRefusesAHugeOrEndlessCountryFile) {
  fs::create_directory("list");
  ASSERT_EQ(Run({"import", kFixtures + "cty_small.dat", "--out", "list/meridan.prf"}), 0) << err_.str();
  const std::string list = ReadFile("list/meridan.prf");
  Sparse("huge.dat", off_t(2) << 30);
  ::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(::mkfifo("endless", 0600), 0);
  for (const auto& file : {std::string("huge.dat"), std::string("endless")}) {
    for (const auto& args : CountryFileCommands(file)) {
      SCOPED_TRACE(args[0] + " " + file);
      // The writer stops after 40 MiB, so that a reader without bounds ends
      // too, with another message.
      std::thread feeder;
      if (file == "endless")
        feeder = std::thread([] {
          const int fd = ::open("endless", O_WRONLY);
          const std::string zeros(65536, '\0');
          for (int i = 0; fd >= 0 && i < 640 && ::write(fd, zeros.data(), zeros.size()) > 0; ++i) {
          }
          if (fd >= 0) ::close(fd);
        });
      const int status = Run(args);
      if (feeder.joinable()) {
        // A command that never opened the FIFO leaves the writer waiting
        // for a reader: one comes and goes, and its next write fails.
        const int fd = ::open("endless", O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        feeder.join();
      }
      // lookup still answers from the search file beside the list.
      EXPECT_EQ(status, args[0] == "lookup" ? 0 : 1);
      const std::string says = file == "huge.dat"
                                   ? "huge.dat is larger than 16 MiB: not a country file\n"
                                   : "endless:1: a line longer than 1048576 bytes: not a country file\n";
      EXPECT_NE(err_.str().find(says), std::string::npos) << err_.str();
      EXPECT_EQ(ReadFile("list/meridan.prf"), list);
      EXPECT_FALSE(fs::exists("new.prf"));
      EXPECT_FALSE(fs::exists("new.svg"));
    }
  }
}

TEST_F(Bounds, AGzippedCountryFileReadsAsThePlainOne) {
  const std::string dat = ReadFile(kFixtures + "cty_small.dat");
  const struct {
    const char* name;
    std::string plain, packed;
  } cases[] = {
      {"cty.dat.gz", dat, Gzip(dat)},
      {"cty.csv.gz", kSmallCsv, Gzip(kSmallCsv)},
      // Members one after another, as a tool that appends makes them.
      {"two.dat.gz", dat, Gzip(dat.substr(0, 200)) + Gzip(dat.substr(200))},
      // The form is told by the content, not the name.
      {"country-file", dat, Gzip(dat)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("plain", c.plain);
    WriteFile(c.name, c.packed);
    fs::remove_all("a");
    fs::remove_all("b");
    fs::create_directory("a");
    fs::create_directory("b");
    ASSERT_EQ(Run({"import", "plain", "--out", "a/meridan.prf"}), 0) << err_.str();
    ASSERT_EQ(Run({"import", c.name, "--out", "b/meridan.prf"}), 0) << err_.str();
    EXPECT_EQ(ReadFile("b/meridan.prf"), ReadFile("a/meridan.prf"));
    EXPECT_EQ(ReadFile("b/meridan.prf.imported"), ReadFile("a/meridan.prf.imported"));
    // update takes it too, and then finds nothing new.
    ASSERT_EQ(Run({"update", c.name, "b/meridan.prf"}), 0) << err_.str();
    EXPECT_EQ(ReadFile("b/meridan.prf"), ReadFile("a/meridan.prf"));
    EXPECT_NE(out_.str().find(" 0 updated, 0 with your edits kept, 0 added"), std::string::npos) << out_.str();
    ASSERT_EQ(Run({"lookup", "--prefix-file", "b/meridan.prf", "--country-file", c.name, "PA3XYZ"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("country file: Netherlands"), std::string::npos) << out_.str();
  }
  // Standard input may be gzipped as well.
  std::istringstream in(Gzip(dat));
  tools::SetStandardInput(&in);
  EXPECT_EQ(Run({"import", "-", "--out", "c.prf"}), 0) << err_.str();
  tools::SetStandardInput(nullptr);
  EXPECT_EQ(ReadFile("c.prf"), ReadFile("a/meridan.prf"));
}

TEST_F(Bounds, ABadOrOversizedGzipStreamChangesNothing) {
  const std::string dat = ReadFile(kFixtures + "cty_small.dat");
  std::string lines;
  for (int i = 0; i < (17 << 20) / 64; ++i) lines += std::string(63, ' ') + "\n";
  std::string damaged = Gzip(dat);
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"cut.gz", Gzip(dat).substr(0, 100), "cut.gz: the gzip data ends early (a download cut short?)\n"},
      {"damaged.gz", damaged, "damaged.gz: the gzip data is damaged ("},
      {"bomb.gz", Gzip(lines), "bomb.gz unpacks to more than 16 MiB: not a country file\n"},
      {"longline.gz", Gzip(std::string(3u << 20, 'A')), "longline.gz:1: a line longer than 1048576 bytes"},
      {"tail.gz", Gzip(dat) + "trailing text", "tail.gz: the gzip data is damaged ("},
  };
  ASSERT_EQ(Run({"import", kFixtures + "cty_before.dat"}), 0) << err_.str();
  const std::string list = ReadFile("meridan.prf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.name, c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"update", c.name}, std::vector<std::string>{"import", c.name, "--force"}}) {
      EXPECT_EQ(Run(args), 1);
      EXPECT_EQ(err_.str().rfind(std::string("mrdn-prefix: ") + c.says, 0), 0u) << err_.str();
      EXPECT_NE(err_.str().find("meridan.prf is left as it was\n"), std::string::npos) << err_.str();
      EXPECT_EQ(ReadFile("meridan.prf"), list);
    }
  }
  // A gzipped CSV list is no prefix list CSV: only country files are unpacked.
  WriteFile("list.csv.gz", Gzip("Prefix,Country,CqZone,ItuZone,Azimuth,Distance,Locator\n"));
  EXPECT_EQ(Run({"import-csv", "list.csv.gz", "--out", "x.prf"}), 1);
  EXPECT_NE(err_.str().find("not a prefix list CSV"), std::string::npos) << err_.str();
}

TEST_F(Bounds, IndexAndCheckRefuseAPrefixFileFarBeyondTheLargestList) {
  Sparse("meridan.prf", (off_t(64) << 20) + 46);
  for (const char* command : {"index", "check"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run({command}), 1);
    EXPECT_EQ(err_.str(), "mrdn-prefix: meridan.prf is larger than 64 MiB: not a prefix file\n");
    EXPECT_FALSE(fs::exists("meridan.pri"));
  }
  EXPECT_EQ(Run({"export-csv"}), 1);
  EXPECT_EQ(err_.str(), "mrdn-prefix: meridan.prf is larger than 64 MiB: not a prefix file\n");
  // lookup reads the list whole beside its search file: the country side
  // still answers.
  WriteFile("meridan.pri", "");
  EXPECT_EQ(Run({"lookup", "--country-file", "no-country-file.dat", "PA3XYZ"}), 1);
  EXPECT_EQ(err_.str(),
            "mrdn-prefix: lookup: meridan.prf is larger than 64 MiB: not a prefix file\n"
            "mrdn-prefix: lookup: no-country-file.dat: no such file\n");
  EXPECT_EQ(Run({"map", "--from", "JO22", "--out", "m.svg"}), 1);
  EXPECT_EQ(err_.str(), "mrdn-prefix: map: meridan.prf is larger than 64 MiB: not a prefix file\n");
  EXPECT_FALSE(fs::exists("m.svg"));
}

TEST_F(Bounds, FileLayerFailuresAreToldInWords) {
  ASSERT_EQ(Run({"import", kFixtures + "cty_small.dat"}), 0) << err_.str();
  const struct {
    const char* command;
    dos::Op op;
    int err;
    const char* says;
  } cases[] = {
      {"index", dos::Op::Flush, ENOSPC, "meridan.pri: the disk is full (file error 61)\n"},
      {"index", dos::Op::Open, EACCES,
       "meridan.pri: access denied (a read-only file or disk, or no permission) (file error 70)\n"},
      {"check", dos::Op::Read, EIO, "a read or write error of the disk (file error 57)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    ASSERT_EQ(Run({"index"}), 0) << err_.str();
    dos::ClearFaults();
    dos::InjectFault(c.op, c.err, 0, 0, "meridan.pr");
    EXPECT_EQ(Run({c.command}), 1);
    dos::ClearFaults();
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
}

// Runs body in a child that cannot write the files it did not make (as on
// read-only media: root is made an ordinary user for it); its status.
template <class F>
int AsOrdinaryUser(F&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Bounds, CheckRunsOnFilesItMayOnlyRead) {
  ASSERT_EQ(Run({"import", kFixtures + "cty_small.dat"}), 0) << err_.str();
  ASSERT_EQ(Run({"index"}), 0) << err_.str();
  const std::string pri = ReadFile("meridan.pri");
  ::chmod("meridan.prf", 0444);
  ::chmod("meridan.pri", 0444);
  ::chmod(".", 0555);
  const int status = AsOrdinaryUser([this] {
    const int s = Run({"check"});
    std::fputs(err_.str().c_str(), stderr);
    return s == 0 && out_.str().find("consistent\n") != std::string::npos ? 0 : 1;
  });
  ::chmod(".", 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile("meridan.pri"), pri);
}

TEST_F(Bounds, AFileSizeLimitIsAWriteErrorThatLeavesNoScratchFiles) {
  WriteFile("meridan.prf", std::string(46, 'x'));
  std::string errors;
  testsupport::ChildSetting limited;
  limited.fileLimit = 512;
  limited.fileSizeSignalIgnored = false;  // the program ignores it itself
  EXPECT_EQ(testsupport::RunBuiltProgram("mrdn-prefix", {"import", kFixtures + "cty_small.dat", "--force"}, errors,
                                         limited),
            1);
  EXPECT_EQ(errors.rfind("mrdn-prefix: cannot write meridan.prf", 0), 0u) << errors;
  EXPECT_NE(errors.find(std::strerror(EFBIG)), std::string::npos) << errors;
  EXPECT_EQ(ReadFile("meridan.prf"), std::string(46, 'x'));
  // The old list and its backup, no scratch file beside them.
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_TRUE(entry.path().filename() == "meridan.prf" || entry.path().filename() == "meridan.prf.bak")
        << entry.path();
}

}  // namespace
