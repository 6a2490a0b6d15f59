// The browser's protocol messages in CBOR as the DevTools client reads them: any bytes are
// read or refused without fault, and what is read, written again, reads back as itself.
#include "platform/cdp/ProtocolCbor.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::cdp::ProtocolMessageLength(bytes);
    nlohmann::json value;
    if (!platform::cdp::DecodeProtocolMessage(bytes, value)) return 0;
    // Numbers beyond 32 bits are written as doubles, so the first writing is the reference.
    std::string written = platform::cdp::EncodeProtocolMessage(value);
    nlohmann::json again;
    if (!platform::cdp::DecodeProtocolMessage(written, again)) std::abort();
    if (platform::cdp::EncodeProtocolMessage(again) != written) std::abort();
    return 0;
}
