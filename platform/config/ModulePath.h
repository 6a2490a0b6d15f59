#pragma once
// The file of the program or module that holds an address in memory.
#include <filesystem>

namespace platform {

struct BinaryFile {
  std::filesystem::path file;  // empty when unknown
  bool program = false;        // the process's program rather than a module it loaded
};

BinaryFile BinaryHolding(const void* address);

}  // namespace platform
