/*
 * Carries out Get and HostOf through libcurl functions looked up at run time. Both ask Curl for
 * the table of functions first and end early when it is null. Get makes a new easy handle for each
 * call, sets its options, and lets Receive fill the result while the transfer runs; afterwards it
 * frees what it made and turns curl's code into an answer or an error. HostOf uses only the URL
 * parser and sends nothing.
 */
#include "platform/http/Http.h"

#include "platform/text/Text.h"

// The calls go through pointers resolved at run time, so the checking macros that stand in for
// some of them are not wanted.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cctype>
#include <dlfcn.h>

namespace platform::http {

namespace {

// The types come from the curl header through decltype, so a call through the table is checked
// against the declared signature even though nothing links to the library.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
};

// A missing symbol gives false, and Curl then refuses the whole library, so users of the table
// need not test single pointers.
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
    // The static's initialiser runs once, also when several threads arrive together. A null
    // outcome is remembered as well, so a failed load is not tried again in this process.
    static const CurlLibrary* loaded = [] () -> const CurlLibrary* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        // Static because its address is returned and used long after the lambda has ended.
        static CurlLibrary curl;
        bool ok = Resolve(library, "curl_global_init", curl.global_init) &&
                  Resolve(library, "curl_easy_init", curl.easy_init) &&
                  Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                  Resolve(library, "curl_easy_perform", curl.easy_perform) &&
                  Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                  Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                  Resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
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

// What Receive needs to know, passed through curl's untyped context pointer. It points into Get's
// own result, so it is valid only during that call.
struct Receiver {
    GetResult* result;
    std::size_t limit;
    bool keep;
};

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* receiver = static_cast<Receiver*>(context);
    const std::size_t bytes = size * count;
    // Claiming every byte keeps the transfer going to its end; byteLimit plays no part then and
    // cut stays false.
    if (!receiver->keep)
        return bytes;
    std::string& body = receiver->result->body;
    // This cannot wrap below zero, because no more than the room left is ever appended. With limit
    // 10 and 8 bytes held, a block of 5 has room 2: two bytes are added, cut is set and 2 is
    // returned.
    const std::size_t room = receiver->limit - body.size();
    const std::size_t take = bytes < room ? bytes : room;
    body.append(data, take);
    // Returning less than was offered ends the transfer: the body is cut at the limit.
    if (take < bytes)
        receiver->result->cut = true;
    return take;
}

} // namespace

GetResult Get(const std::string& url, const GetOptions& options)
{
    GetResult result;
    const CurlLibrary* library = Curl();
    if (!library) {
        result.error = "libcurl cannot be loaded";
        return result;
    }
    const CurlLibrary& api = *library;
    CURL* curl = api.easy_init();
    if (!curl) {
        result.error = "libcurl cannot start a request";
        return result;
    }

    Receiver receiver{&result, options.byteLimit, options.keepBody};
    curl_slist* headers = nullptr;
    if (options.noCache) {
        headers = api.slist_append(headers, "Cache-Control: no-cache");
        headers = api.slist_append(headers, "Pragma: no-cache");
    }
    const std::string agent = WideToUtf8(options.userAgent);
    const char* protocols = options.httpsToo ? "http,https" : "http";

    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // curl keeps the pointer to this list and does not copy it, so the list may be freed only
    // after the transfer.
    if (headers)
        api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (options.followRedirects) {
        api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    }
#if LIBCURL_VERSION_NUM >= 0x075500
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
#endif
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    if (options.stallTimeoutSeconds > 0) {
        // Stalled means slower than 1 byte per second for the whole of the given time.
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    }
    if (options.totalTimeoutSeconds > 0)
        api.easy_setopt(curl, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receive);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);

    const CURLcode rc = api.easy_perform(curl);
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    api.slist_free_all(headers);
    api.easy_cleanup(curl);

    // A body cut by Receive ends with CURLE_WRITE_ERROR, yet it is a wanted answer. The same code
    // without cut is a real failure, so both are tested.
    result.answered = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && result.cut);
    if (!result.answered) {
        result.error = api.easy_strerror(rc);
        // A transfer can break off after part of the body has come; that part is not handed out.
        result.body.clear();
        result.cut = false;
    }
    return result;
}

std::string HostOf(const std::string& url)
{
    const CurlLibrary* library = Curl();
    if (!library)
        return {};
    const CurlLibrary& api = *library;
    CURLU* parsed = api.url();
    if (!parsed)
        return {};
    std::string name;
    char* host = nullptr;
    if (api.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        api.url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        name = host;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The parser allocated this text, so it goes back through the library's own free, after the
    // copy into name.
    api.free(host);
    api.url_cleanup(parsed);
    return name;
}

} // namespace platform::http
