#include "addon/catalogue/HttpDownload.h"

#include "platform/text/Text.h"

// The calls go through pointers resolved at run time, so the checking macros that stand in for
// some of them are not wanted.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <dlfcn.h>

namespace vantro {

namespace {

// libcurl, loaded at the first download: a program that never downloads (the catalogue tool
// looking URLs up, say) does not pay for loading it and the libraries it needs.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library with curl_global_init done; null when it cannot be loaded. Loaded once and kept
// for the life of the process.
const CurlLibrary* Curl()
{
    static const CurlLibrary* loaded = [] () -> const CurlLibrary* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CurlLibrary curl;
        bool ok = Resolve(library, "curl_global_init", curl.global_init) &&
                  Resolve(library, "curl_easy_init", curl.easy_init) &&
                  Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                  Resolve(library, "curl_easy_perform", curl.easy_perform) &&
                  Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                  Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                  Resolve(library, "curl_slist_append", curl.slist_append) &&
                  Resolve(library, "curl_slist_free_all", curl.slist_free_all) &&
                  Resolve(library, "curl_url", curl.url) && Resolve(library, "curl_url_set", curl.url_set) &&
                  Resolve(library, "curl_url_get", curl.url_get) &&
                  Resolve(library, "curl_url_cleanup", curl.url_cleanup) && Resolve(library, "curl_free", curl.free);
        if (!ok || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return &curl;
    }();
    return loaded;
}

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
bool IsPlaceholderHost(const CurlLibrary& curl, const std::string& url)
{
    CURLU* parsed = curl.url();
    if (!parsed)
        return false;
    bool placeholder = false;
    char* host = nullptr;
    if (curl.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl.url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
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
    curl.free(host);
    curl.url_cleanup(parsed);
    return placeholder;
}

} // namespace

bool HttpDownload(char* buffer, std::uint32_t& bytesRead, const std::wstring& url, std::uint32_t byteLimit)
{
    const CurlLibrary* library = Curl();
    if (!library)
        return false;
    const CurlLibrary& api = *library;
    std::string narrowUrl = platform::WideToUtf8(url);
    if (IsPlaceholderHost(api, narrowUrl))
        return false;
    CURL* curl = api.easy_init();
    if (!curl)
        return false;

    Receiver receiver{buffer, byteLimit, 0, false};
    curl_slist* headers = nullptr;
    // Always a fresh copy from the server, never one from a cache on the way.
    headers = api.slist_append(headers, "Cache-Control: no-cache");
    headers = api.slist_append(headers, "Pragma: no-cache");

    api.easy_setopt(curl, CURLOPT_URL, narrowUrl.c_str());
    api.easy_setopt(curl, CURLOPT_USERAGENT, "HTTP Downloader");
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#endif
    // A server that stops answering ends the download instead of holding the thread forever.
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receive);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);

    CURLcode rc = api.easy_perform(curl);
    long status = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api.slist_free_all(headers);
    api.easy_cleanup(curl);

    bool bodyRead = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && receiver.full);
    // An error page is not the file: a status other than 2xx is a failed download.
    if (!bodyRead || status < 200 || status > 299)
        return false;
    bytesRead = receiver.used;
    buffer[bytesRead] = '\0';
    return true;
}

} // namespace vantro
