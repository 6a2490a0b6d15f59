// Deployment configuration files are outside input: any bytes must parse without a crash, and
// every problem must name a line that exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/config/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::CConfig config = platform::CConfig::Parse(text);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const auto& p : config.Problems())
    if (p.line < 1 || static_cast<std::size_t>(p.line) > lines) std::abort();
  for (const auto& e : platform::DeploymentSchema()) (void)config.Get(e.name);
  return 0;
}
