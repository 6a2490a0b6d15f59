// Narrow text (file names, catalogue fields) on arbitrary bytes: the way into wide text and
// back gives the same bytes, in UTF-8 and in the C locale.
#include "platform/text/Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void RoundTrip(const std::string& bytes)
{
    std::wstring wide = platform::NarrowToWide(bytes);
    Check(platform::WideToNarrow(wide) == bytes);
    for (std::size_t at = 0; at < bytes.size(); at += platform::NarrowCharLength(std::string_view(bytes).substr(at)))
        Check(platform::NarrowCharLength(std::string_view(bytes).substr(at)) >= 1);
    // What goes to UTF-8 consumers is always well-formed.
    Check(platform::Utf8ToWide(platform::WideToUtf8(wide)).size() <= wide.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const bool utf8 = platform::SetNarrowLocale("C.UTF-8");
    if (utf8)
        RoundTrip(bytes);
    platform::SetNarrowLocale("C");
    RoundTrip(bytes);
    platform::SetNarrowLocale("C.UTF-8");
    return 0;
}
