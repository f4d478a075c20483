// SPDX-License-Identifier: GPL-3.0-or-later
// Running the manual viewer's pieces on the headless machine: a fresh
// machine and state per test, a scratch directory as the current one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "common/errorreport.h"
#include "common/state.h"
#include "manual/document.h"
#include "manual/state.h"
#include "platform/dos/dos.h"
#include "platform/machine/headless.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "tests/support/picture.h"
#include "tests/support/reset.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

namespace manual_test {

using platform::HeadlessFrontEnd;
using platform::ScriptStep;

using testsupport::ExpectPicture;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test runs in its own empty directory with a fresh machine.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) unsetenv(v);
    testsupport::ResetEverything();
    manual::ResetViewer();
  }
  void TearDown() override {
    testsupport::ResetEverything();
    for (const char* v : {"MERIDAN_LPT1", "MERIDAN_LPT2", "MERIDAN_LPT3"}) unsetenv(v);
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
  std::string Path(const std::string& name) const { return scratch_ / name; }

  HeadlessFrontEnd fe_;
  testsupport::ScratchDir scratch_;
  const std::string& dir_ = scratch_.path();
};

}  // namespace manual_test
