/*
 * Hands the command line, widened and without the program name, to Run, whose result becomes the
 * exit code.
 */
#include <clocale>
#include <iostream>

#include "platform/text/Text.h"
#include "tools/vantro-reg/RegTool.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::NarrowToWide(argv[i]));
  return vantro::regtool::Run(args, std::cin, std::cout, std::cerr);
}
