// The browser's protocol messages as the DevTools client reads them: whatever the text, the
// value is the one nlohmann's parser makes of it, and a text it refuses is refused.
#include "platform/cdp/ProtocolJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json ours;
    bool read = platform::cdp::ParseProtocolMessage(text, ours);
    nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
    if (read == theirs.is_discarded()) std::abort();
    if (read && ours != theirs) std::abort();
    return 0;
}
