// UTF-8 and wide text from outside (files, answers, pages): whatever the bytes, converting
// must never crash, valid text must come back as it was, and what the conversions make must
// be valid text that converts back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = platform::Utf8ToWide(bytes);
  const std::string utf8 = platform::WideToUtf8(wide);
  if (platform::Utf8ToWide(utf8) != wide) std::abort();
  if (wide.find(L'\uFFFD') == std::wstring::npos && utf8 != bytes) std::abort();

  // The same bytes as 16-bit units, surrogates and all, as text from UTF-16 arrives.
  std::wstring units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  const std::string fromUnits = platform::WideToUtf8(units);
  if (platform::WideToUtf8(platform::Utf8ToWide(fromUnits)) != fromUnits) std::abort();
  return 0;
}
