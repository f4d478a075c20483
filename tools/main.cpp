#include <iostream>
#include <string>
#include <vector>

#include "tools/prefix_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunPrefixTool(args, std::cout, std::cerr);
}
