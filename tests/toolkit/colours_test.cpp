// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/colours.h"

#include <algorithm>

#include "fixture.h"

namespace {

using namespace toolkit;

// Checks the toolkit's fifteen-byte colour scheme: its starting values, the presets copied over
// it, its exchange with a caller's table of 16-bit words, and its bytes as stored in the
// executable. Active reads the live scheme and Row the expected bytes, so most tests change the
// scheme and compare the two. The fixture initialises the toolkit again before each of its tests.
class Colours : public toolkit_test::Screen {};

// The colour block as the host package knows it: presets 1-5, then the
// active scheme at start.
const uint8_t kBlock[6][15] = {
    {0xB1, 0x00, 0x00, 0x4F, 0x70, 0x74, 0x0F, 0x01, 0x70, 0x02, 0x30, 0x70, 0x74, 0x0F, 0x78},
    {0xB1, 0x08, 0x00, 0x07, 0x70, 0x74, 0x0F, 0x01, 0x70, 0x02, 0x70, 0x70, 0x74, 0x0F, 0x78},
    {0x20, 0x1E, 0x00, 0x3F, 0xE0, 0xE9, 0x0F, 0x01, 0xE1, 0x02, 0xE9, 0xE0, 0xE9, 0x0F, 0xE6},
    {0xB1, 0x53, 0x00, 0x5B, 0x80, 0x8F, 0x0F, 0x01, 0x80, 0x02, 0x81, 0x80, 0x8F, 0x0F, 0x87},
    {0x5F, 0x07, 0x00, 0x07, 0x0F, 0x0E, 0x70, 0x01, 0x07, 0x02, 0x0E, 0x0F, 0x0E, 0x70, 0x07},
    {0xB1, 0x11, 0x00, 0x3F, 0x30, 0x34, 0x0F, 0x01, 0x30, 0x02, 0x30, 0x30, 0x34, 0x0F, 0x37},
};

std::vector<int> Active() {
  std::vector<int> v;
  for (int k = 0; k < 15; ++k) v.push_back(SchemeByte(k));
  return v;
}

std::vector<int> Row(int r) { return std::vector<int>(kBlock[r], kBlock[r] + 15); }

TEST_F(Colours, ActiveSchemeStartsWithItsOwnValues) {
  EXPECT_EQ(Active(), Row(5));
  SelectScheme(3);
  ResetToolkit();
  EXPECT_EQ(Active(), Row(5)) << "a fresh toolkit starts from the start values";
}

TEST_F(Colours, SelectSchemeCopiesEachPreset) {
  for (int n = 1; n <= 5; ++n) {
    SelectScheme(n);
    EXPECT_EQ(Active(), Row(n - 1)) << "preset " << n;
  }
  // The loop ends on preset 5, so a 6 cut down to 5 would pass unnoticed; from preset 2 a wrong
  // number taken as any other preset shows.
  SelectScheme(2);
  for (int n : {0, 6, -1}) {
    SelectScheme(n);
    EXPECT_EQ(Active(), Row(1)) << "preset " << n << " changes nothing";
  }
}

TEST_F(Colours, GetSchemeSetsLowBytesOnly) {
  SelectScheme(1);
  SchemeTable t{};
  GetScheme(t);
  EXPECT_EQ(std::vector<int>(t.begin(), t.end()),
            (std::vector<int>{177, 0, 0, 79, 112, 116, 15, 1, 112, 2, 48, 112, 116, 15, 120}));
  // High bytes of FFh reveal whether GetScheme touches them: B1h stored into FF00h must give
  // FFB1h. The zeroed table above cannot show this.
  t.fill(int16_t(0xFF00));
  GetScheme(t);
  EXPECT_EQ(uint16_t(t[0]), 0xFFB1);
  EXPECT_EQ(uint16_t(t[1]), 0xFF00);
  EXPECT_EQ(uint16_t(t[14]), 0xFF78);
}

TEST_F(Colours, SetSchemeTakesLowBytes) {
  SchemeTable t{};
  GetScheme(t);
  // From the start scheme, 1F70h must turn byte 8 from 30h into 70h, dropping the 1Fh.
  t[8] = int16_t(0x1F70);
  t[9] = 0;
  t[13] = int16_t(0xFF4E);
  SetScheme(t);
  EXPECT_EQ(SchemeByte(8), 0x70);
  EXPECT_EQ(SchemeByte(9), 0x00);
  EXPECT_EQ(SchemeByte(13), 0x4E);
  EXPECT_EQ(SchemeByte(0), 0xB1);
  // The presets themselves never change.
  SelectScheme(5);
  EXPECT_EQ(Active(), Row(4));
}

TEST(ColourBlock, SitsBehindItsMarkerInTheExecutable) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  ASSERT_TRUE(in);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Spelled backwards here so that this test's own text is not a match.
  std::string marker = "  neruelkunem";
  std::reverse(marker.begin(), marker.end());
  // Once reversed, the marker ends in two blanks, which count towards its 13 bytes; the block
  // starts right after them.
  ASSERT_EQ(marker.size(), 13u);
  size_t at = image.find(marker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(image.find(marker, at + 1), std::string::npos) << "one block only";
  ASSERT_LE(at + 13 + 90, image.size());
  std::string block = image.substr(at + 13, 90);
  // Six rows of 15 bytes make 90. The length is passed explicitly because the block holds zero
  // bytes, the first at offset 1, where a plain C string would end.
  EXPECT_EQ(block, std::string(reinterpret_cast<const char*>(kBlock), 90));
}

}  // namespace
