/*
 * Carries out Get and HostOf with WinINet. Get checks the scheme, opens a session, sets its time
 * limits, opens the URL and reads the status before it reads the body in chunks up to the byte
 * limit. The status and the answered mark are stored only at the very end, so each early return
 * leaves a result with an error and no body. HostOf only takes the URL apart and sends nothing.
 */
#include "platform/http/Http.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwctype>

#include "platform/text/Text.h"

namespace platform::http {

namespace {

// Closes an internet handle when it goes.
struct CInternetHandle {
    HINTERNET handle = nullptr;
    explicit CInternetHandle(HINTERNET h) : handle(h) {}
    ~CInternetHandle()
    {
        if (handle)
            InternetCloseHandle(handle);
    }
    // A copy would close the same handle a second time.
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
};

// Call it straight after the failing function, since a later system call may replace the thread's
// last error.
std::string LastErrorText(const char* what)
{
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// Only the URL's letters are lowered, so scheme must be given in lower case. The "://" is part of
// the comparison, so L"http" does not match an https URL.
bool HasScheme(const std::wstring& url, const wchar_t* scheme)
{
    const std::wstring prefix = std::wstring(scheme) + L"://";
    if (url.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), url.begin(),
                      [](wchar_t a, wchar_t b) { return a == std::towlower(b); });
}

// Zero or less gives 0, which Get takes as "leave WinINet's own limit in place".
DWORD Milliseconds(long seconds)
{
    return seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 0;
}

} // namespace

GetResult Get(const std::string& url, const GetOptions& options)
{
    GetResult result;
    const std::wstring wideUrl = Utf8ToWide(url);
    if (!HasScheme(wideUrl, L"http") && !(options.httpsToo && HasScheme(wideUrl, L"https"))) {
        result.error = "unsupported protocol";
        return result;
    }
    CInternetHandle session(InternetOpenW(options.userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.handle) {
        result.error = LastErrorText("InternetOpen");
        return result;
    }
    // The whole request's limit bounds each of its steps as well.
    auto bounded = [&](long seconds) {
        // With a total of 10, a step of 60 seconds becomes 10 and so does a step without a limit
        // (0); a step of 5 stays 5.
        if (options.totalTimeoutSeconds > 0 && (seconds <= 0 || seconds > options.totalTimeoutSeconds))
            seconds = options.totalTimeoutSeconds;
        return Milliseconds(seconds);
    };
    if (DWORD connect = bounded(options.connectTimeoutSeconds))
        InternetSetOptionW(session.handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    if (DWORD stall = bounded(options.stallTimeoutSeconds)) {
        InternetSetOptionW(session.handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
        InternetSetOptionW(session.handle, INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
    }

    DWORD flags = INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH;
    if (options.noCache)
        flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (!options.followRedirects)
        flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    else if (options.httpsToo)
        flags |= INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    // The length -1 tells WinINet that the header text ends at its null character.
    const wchar_t* headers = options.noCache ? L"Cache-Control: no-cache\r\nPragma: no-cache\r\n" : nullptr;
    const DWORD headersLength = headers ? static_cast<DWORD>(-1) : 0;
    // Declared after the session, so it is destroyed first and the request closes before the
    // session it belongs to.
    CInternetHandle request(InternetOpenUrlW(session.handle, wideUrl.c_str(), headers, headersLength, flags, 0));
    if (!request.handle) {
        result.error = LastErrorText("InternetOpenUrl");
        return result;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        result.error = LastErrorText("HttpQueryInfo");
        return result;
    }
    // A redirect may not leave http when only http is wanted.
    if (!options.httpsToo) {
        // After redirects the request's URL option holds the address finally reached, so it is
        // tested here, before any of the body is read.
        std::wstring finalUrl(INTERNET_MAX_URL_LENGTH, L'\0');
        DWORD length = static_cast<DWORD>(finalUrl.size());
        if (InternetQueryOptionW(request.handle, INTERNET_OPTION_URL, finalUrl.data(), &length) &&
            !HasScheme(finalUrl.c_str(), L"http")) {
            result.error = "unsupported protocol";
            return result;
        }
    }

    char chunk[16384];
    while (true) {
        DWORD read = 0;
        if (!InternetReadFile(request.handle, chunk, sizeof chunk, &read)) {
            result.error = LastErrorText("InternetReadFile");
            result.body.clear();
            return result;
        }
        // A successful read of zero bytes is WinINet's sign that the body is complete.
        if (read == 0)
            break;
        // The chunk is dropped but reading goes on to the end, so byteLimit does not apply and cut
        // stays false.
        if (!options.keepBody)
            continue;
        // The body never grows past byteLimit, so this cannot wrap. With limit 20000, the first
        // full chunk of 16384 leaves room for 3616; a second full chunk adds just those and sets
        // cut.
        const std::size_t room = options.byteLimit - result.body.size();
        result.body.append(chunk, std::min<std::size_t>(read, room));
        if (read > room) {
            result.cut = true;  // the rest is not wanted
            break;
        }
    }
    result.answered = true;
    result.status = static_cast<long>(status);
    return result;
}

std::string HostOf(const std::string& url)
{
    const std::wstring wideUrl = Utf8ToWide(url);
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    // On input this is the buffer's size in characters; after the call it is the length of the
    // host name, which is what the string below is built from.
    parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
    if (!InternetCrackUrlW(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts))
        return {};
    std::wstring name(host, parts.dwHostNameLength);
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    return WideToUtf8(name);
}

} // namespace platform::http
