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
#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/runerror.h"
#include "toolkit/screen.h"

namespace testing_common {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    before_ = cwd;
    char pattern[] = "/tmp/mrdn-common-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    platform::ResetMachine();
    platform::AttachFrontEnd(nullptr);
    platform::DisarmErrorHandler();
    dos::CloseAll();
    dos::ClearFaults();
    toolkit::ResetToolkit();
    common::ResetCommon();
  }
  void TearDown() override {
    platform::DisarmErrorHandler();
    platform::AttachFrontEnd(nullptr);
    dos::CloseAll();
    dos::ClearFaults();
    (void)::chdir(before_.c_str());
    std::filesystem::remove_all(dir_);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  // A stand-in executable: some bytes, the slot marker and a scrambled
  // block made of the given plain text.
  static std::string FakeExecutable(const std::string& plainBlock) {
    std::string block = plainBlock;
    common::EncodeChain(block);
    return std::string(300, '\x7F') + common::InfoBlockMarker() + block + std::string(64, '\0');
  }

  std::string before_;
  std::string dir_;
};

}  // namespace testing_common
