// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/chain.h"
#include "common/tables.h"

using namespace common;

TEST(ChainedXor, EachStoredByteIsThePreviousPlainByteXorThisOne) {
  std::string text = "AB";
  EncodeChain(text);
  EXPECT_EQ(uint8_t(text[0]), uint8_t(kChainStart ^ 'A'));
  EXPECT_EQ(uint8_t(text[1]), uint8_t('A' ^ 'B'));
}

TEST(ChainedXor, DecodeUndoesEncodeForEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  all += all;  // repeated bytes give zero stored bytes
  std::string text = all;
  EncodeChain(text);
  EXPECT_NE(text, all);
  DecodeChain(text);
  EXPECT_EQ(text, all);
}
