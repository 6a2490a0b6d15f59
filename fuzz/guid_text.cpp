// GUID text from registry values and scripts: parsing must never crash, and whatever parses
// must print back to the same value.
#include "platform/com/Guid.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string narrow(reinterpret_cast<const char*>(data), size);
    std::wstring wide(narrow.begin(), narrow.end());
    for (auto parsed : {platform::com::GuidFromString(std::string_view(narrow)),
                        platform::com::GuidFromString(std::wstring_view(wide))}) {
        if (!parsed) continue;
        for (bool braces : {true, false}) {
            auto again = platform::com::GuidFromString(std::wstring_view(platform::com::GuidToString(*parsed, braces)));
            if (!again || !(*again == *parsed)) std::abort();
        }
    }
    CLSID clsid;
    std::wstring terminated = wide.substr(0, wide.find(L'\0'));
    CLSIDFromString(terminated.c_str(), &clsid);
    return 0;
}
