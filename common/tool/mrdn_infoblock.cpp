// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes the scrambled program info block into the slot of a
// linked executable.
//   mrdn-infoblock EXECUTABLE VERSION "OPTION NAME"
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/chain.h"
#include "common/infoblock.h"
#include "common/tables.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mrdn-infoblock EXECUTABLE VERSION \"OPTION NAME\"\n");
    return 2;
  }
  const std::string path = argv[1], version = argv[2], name = argv[3];
  if (version.size() > 5 || name.size() > 20) {
    std::fprintf(stderr, "mrdn-infoblock: the version has at most 5 characters, the option name at most 20\n");
    return 2;
  }
  std::string image;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "mrdn-infoblock: cannot read %s\n", path.c_str());
      return 1;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int64_t slot = common::FindInfoSlot(image);
  if (slot < 0) {
    std::fprintf(stderr, "mrdn-infoblock: %s: %s\n", path.c_str(),
                 slot == -1 ? "no info block slot (is the common library linked in?)"
                            : "the slot marker occurs more than once; refusing to guess");
    return 1;
  }
  std::string block = common::MakeInfoBlock(common::kProductWord, version, name);
  common::EncodeChain(block);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(slot);
  out.write(block.data(), std::streamsize(block.size()));
  out.flush();
  if (!out) {
    std::fprintf(stderr, "mrdn-infoblock: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
