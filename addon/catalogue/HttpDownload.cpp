#include "addon/catalogue/HttpDownload.h"

#include "platform/text/Text.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace vantro {

namespace {

struct Receiver {
    char* buffer;
    std::uint32_t limit;
    std::uint32_t used;
    bool full; // more arrived than the limit allows; the rest is not wanted
};

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* receiver = static_cast<Receiver*>(context);
    std::size_t bytes = size * count;
    std::size_t room = receiver->limit - receiver->used;
    std::size_t take = bytes < room ? bytes : room;
    std::memcpy(receiver->buffer + receiver->used, data, take);
    receiver->used += static_cast<std::uint32_t>(take);
    // Returning less than was offered ends the transfer: the body is cut at the limit.
    if (take < bytes)
        receiver->full = true;
    return take;
}

// The placeholder hosts of an unconfigured deployment are under the reserved names ".example"
// and ".invalid", which never resolve: asking the name service about them is pointless traffic.
bool IsPlaceholderHost(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    bool placeholder = false;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        std::string name(host);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!name.empty() && name.back() == '.')
            name.pop_back();
        for (const char* reserved : {"example", "invalid"}) {
            std::string suffix = std::string(".") + reserved;
            if (name == reserved || (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
                placeholder = true;
        }
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return placeholder;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

bool HttpDownload(char* buffer, std::uint32_t& bytesRead, const std::wstring& url, std::uint32_t byteLimit)
{
    InitCurlOnce();
    std::string narrowUrl = platform::WideToUtf8(url);
    if (IsPlaceholderHost(narrowUrl))
        return false;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;

    Receiver receiver{buffer, byteLimit, 0, false};
    curl_slist* headers = nullptr;
    // Always a fresh copy from the server, never one from a cache on the way.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, narrowUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "HTTP Downloader");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#endif
    // A server that stops answering ends the download instead of holding the thread forever.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    bool bodyRead = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && receiver.full);
    // An error page is not the file: a status other than 2xx is a failed download.
    if (!bodyRead || status < 200 || status > 299)
        return false;
    bytesRead = receiver.used;
    buffer[bytesRead] = '\0';
    return true;
}

} // namespace vantro
