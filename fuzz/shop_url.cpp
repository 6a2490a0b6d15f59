// Fuzz target of the shop recognition's handling of outside text: a catalogue row's pattern
// and a URL separated by the first zero byte, through host extraction and both pattern passes.
#include "addon/core/ShopRecognition.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    std::wstring pattern(data, data + split);
    std::wstring url = split < size ? std::wstring(data + split + 1, data + size) : std::wstring(L"http://www.shop.example/p/1");

    if (auto host = vantro::ExtractHost(url)) {
        if (url.find(*host) == std::wstring::npos || host->find(L'/') != std::wstring::npos)
            std::abort();
        if (auto shorter = vantro::DropFirstLabel(*host))
            if (shorter->size() >= host->size())
                std::abort();
    } else if (url.find(L"://") != std::wstring::npos) {
        std::abort();
    }
    vantro::PerlPatternMatches(pattern, url);
    vantro::AtlPatternMatches(pattern, url);
    return 0;
}
