#include "addon/catalogue/HttpDownload.h"

#include <cstring>

#include "platform/http/Http.h"
#include "platform/text/Text.h"

namespace vantro {

namespace {

// The placeholder hosts of an unconfigured deployment are under the reserved names ".example"
// and ".invalid", which never resolve: asking the name service about them is pointless traffic.
bool IsPlaceholderHost(const std::string& url)
{
    std::string name = platform::http::HostOf(url);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    for (const char* reserved : {"example", "invalid"}) {
        const std::string suffix = std::string(".") + reserved;
        if (name == reserved ||
            (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
            return true;
    }
    return false;
}

} // namespace

bool HttpDownload(char* buffer, std::uint32_t& bytesRead, const std::wstring& url, std::uint32_t byteLimit)
{
    const std::string narrowUrl = platform::WideToUtf8(url);
    if (IsPlaceholderHost(narrowUrl))
        return false;
    platform::http::GetOptions options;
    options.byteLimit = byteLimit;
    const platform::http::GetResult answer = platform::http::Get(narrowUrl, options);
    // An error page is not the file: a status other than 2xx is a failed download.
    if (!answer.answered || answer.status < 200 || answer.status > 299)
        return false;
    bytesRead = static_cast<std::uint32_t>(answer.body.size());
    std::memcpy(buffer, answer.body.data(), answer.body.size());
    buffer[bytesRead] = '\0';
    return true;
}

} // namespace vantro
