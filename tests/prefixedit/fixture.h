// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the prefix-list editor tests: a cold machine with the
// toolkit initialised, a fresh editor state, and a private current
// directory, so "meridan.prf" and "meridan.pri" of one test never meet
// another's.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/os/runerror.h"
#include "prefixedit/editor_state.h"
#include "tests/prefixdb/fixture.h"
#include "tests/support/reset.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/screen.h"

namespace prefixedit_test {

class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetEverything();
    toolkit::InitToolkit();
    prefixedit::ResetEditorState();
  }
  void TearDown() override { testsupport::ResetEverything(); }
  testsupport::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

using testsupport::ReadFile;
using testsupport::WriteFile;
// The record and node images of the file tests.
using prefixdb_test::EmptyNode;
using prefixdb_test::EntryNode;
using prefixdb_test::NodeAt;
using prefixdb_test::RecordImage;
using prefixdb_test::WritePrefixFile;

}  // namespace prefixedit_test
