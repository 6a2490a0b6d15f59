#pragma once
// Blocking HTTP GET of a small resource, as the platform's internet functions (InternetOpenUrl,
// InternetReadFile, HttpQueryInfo) do it: the status, the body up to a byte limit, time limits.
// On Linux it is libcurl, loaded when the first request is made, so a program that never asks
// does not load it; on Windows it is WinINet.
#include <cstddef>
#include <string>

namespace platform::http {

struct GetOptions {
    std::size_t byteLimit = 1u << 20;  // the body is cut after this many bytes
    bool keepBody = true;              // false: the body is read and dropped
    bool httpsToo = true;              // false: only http URLs (also after a redirect)
    bool followRedirects = true;
    bool noCache = true;               // always a fresh answer, never one from a cache on the way
    std::wstring userAgent = L"HTTP Downloader";
    long connectTimeoutSeconds = 60;
    long stallTimeoutSeconds = 60;     // the answer ends when nothing arrives for this long
    long totalTimeoutSeconds = 0;      // 0: no limit for the whole request
};

struct GetResult {
    bool answered = false;  // a whole answer came (its body perhaps cut at the limit)
    long status = 0;        // the HTTP status; 0 when no answer came
    std::string body;       // at most byteLimit bytes
    bool cut = false;       // more body came than byteLimit allows
    std::string error;      // why no answer came, in a few words
};

// GETs url (UTF-8). Neither cookies nor credentials are sent.
GetResult Get(const std::string& url, const GetOptions& options = {});

// The host part of url, lower-cased; empty when url is not an absolute URL with a host.
std::string HostOf(const std::string& url);

} // namespace platform::http
