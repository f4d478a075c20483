// Running the manual viewer's pieces on the headless machine: a fresh
// machine and state per test, a scratch directory as the current one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <functional>
#include <iterator>
#include <string>

#include "../toolkit/fixture.h"  // Picture(): the screen as readable text
#include "common/errorreport.h"
#include "common/state.h"
#include "manual/document.h"
#include "manual/state.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runerror.h"
#include "toolkit/screen.h"

namespace manual_test {

using platform::HeadlessFrontEnd;
using platform::ScriptStep;

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Compares the screen with tests/manual/pictures/<name>.txt.
// MRDN_UPDATE_PICTURES=1 writes the picture instead (look at it before
// committing).
inline void ExpectPicture(const std::string& name) {
  std::string now = toolkit_test::Picture();
  auto path = std::filesystem::path(__FILE__).parent_path() / "pictures" / (name + ".txt");
  if (std::getenv("MRDN_UPDATE_PICTURES")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << now;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no picture " << path << "; the screen is:\n" << now;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), now) << "picture " << name;
}

// Each test runs in its own empty directory with a fresh machine.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mrdn_manual_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) unsetenv(v);
    platform::ResetMachine();
    platform::DisarmErrorHandler();
    dos::ClearFaults();
    dos::ResetPrinters();
    manual::ResetViewer();
    common::ResetCommon();
  }
  void TearDown() override {
    dos::CloseAll();
    dos::ClearFaults();
    dos::ResetPrinters();
    platform::DisarmErrorHandler();
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) unsetenv(v);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The toolkit as the program's start-up leaves it, the error report
  // armed, and this stored manual loaded.
  void Prepare(const std::string& stored) {
    toolkit::InitToolkit();
    common::BuildErrorTable();
    common::ArmReportHandler();
    manual::SetManualStore(stored);
    manual::LoadManual();
  }
  // Runs body on the headless machine with the key script; the exit code
  // (0 after body returns, -1 when the script ran out first).
  int Run(const std::function<void()>& body, std::vector<ScriptStep> script) {
    fe_ = HeadlessFrontEnd(std::move(script));
    return platform::RunHeadless(
        [&] {
          body();
          return 0;
        },
        fe_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  HeadlessFrontEnd fe_;
  std::string dir_;
  std::filesystem::path old_;
};

}  // namespace manual_test
