// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/infoblock.h"

#include <cstdio>

#include "common/chain.h"
#include "common/ownpath.h"
#include "common/state.h"
#include "common/tables.h"
#include "platform/dos/dos.h"
#include "platform/os/cp437.h"
#include "platform/os/runerror.h"

namespace common::detail {
struct InfoSlot {
  char marker[kInfoMarkerLength];
  unsigned char block[kInfoBlockLength];
};
}  // namespace common::detail

// Read through a volatile object so that the compiler keeps the marker in
// one place only: the build step must find exactly one.
extern "C" {
extern volatile const common::detail::InfoSlot mrdn_info_slot;
[[gnu::used]] volatile const common::detail::InfoSlot mrdn_info_slot = {
    {'M', 'R', 'D', 'N', '-', 'I', 'N', 'F', 'O', '-', 'B', 'L', 'O', 'C', 'K', '\x1A'}, {}};
}

namespace common {

std::string InfoBlockMarker() {
  std::string m(kInfoMarkerLength, '\0');
  for (size_t i = 0; i < kInfoMarkerLength; ++i) m[i] = mrdn_info_slot.marker[i];
  return m;
}

std::string MakeInfoBlock(std::string_view productWord, std::string_view version, std::string_view optionName) {
  auto field = [](std::string_view text, size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
  };
  return field(productWord, 7) + field(version, 5) + std::string(8, ' ') + field(optionName, 20);
}

int64_t FindInfoSlot(std::string_view image) {
  std::string marker = InfoBlockMarker();
  size_t at = image.find(marker);
  if (at == std::string_view::npos) return -1;
  if (image.find(marker, at + 1) != std::string_view::npos) return -2;
  if (at + marker.size() + kInfoBlockLength > image.size()) return -1;
  return int64_t(at + marker.size());
}

void StandalonePath() {
  std::string dir, name;
  int bad = 0;
  GetOwnPath(dir, name, bad);
  if (bad == -1) return;

  // The executable is looked for under its bare name in the current
  // directory, as the program would find its own file.
  constexpr int kFile = 1;
  RT(dos::Open(name, dos::Mode::BinaryRead, kFile));
  int64_t length = RT(dos::Length(kFile));
  std::string image(size_t(length), '\0');
  if (length > 0) RT(dos::ReadAt(kFile, 0, image.data(), image.size()));
  RT(dos::Close(kFile));

  int64_t slot = FindInfoSlot(image);
  if (slot < 0) return;
  std::string block = image.substr(size_t(slot), kInfoBlockLength);
  DecodeChain(block);
  if (block.compare(0, 7, Common().ProductWord) != 0) return;

  std::string option = block.substr(20, 20);
  while (!option.empty() && option.back() == ' ') option.pop_back();
  std::string line = name + " V." + block.substr(7, 5) + std::string(kLaunchText) + option;
  std::fputs(platform::Cp437ToUtf8(line).c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace common
