// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh machine and an empty scratch directory as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/chain.h"
#include "common/infoblock.h"
#include "common/state.h"
#include "common/tables.h"
#include "platform/dos/dos.h"
#include "platform/machine/frontend.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "tests/support/reset.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

namespace testing_common {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetEverything(); }
  void TearDown() override { testsupport::ResetEverything(); }

  static void WriteFile(const std::string& name, const std::string& bytes) { testsupport::WriteFile(name, bytes); }
  static std::string ReadFile(const std::string& name) { return testsupport::ReadFile(name); }
  static bool Exists(const std::string& name) { return testsupport::Exists(name); }

  // A stand-in executable: some bytes, the slot marker and a scrambled
  // block made of the given plain text.
  static std::string FakeExecutable(const std::string& plainBlock) {
    std::string block = plainBlock;
    common::EncodeChain(block);
    return std::string(300, '\x7F') + common::InfoBlockMarker() + block + std::string(64, '\0');
  }

  testsupport::ScratchDir scratch_;
  const std::string& dir_ = scratch_.path();
};

}  // namespace testing_common
