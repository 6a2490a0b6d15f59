/*
 * Fetches one page over WinINet and hands it back as wide text with its status and final address.
 * FetchPage opens a session and a request, then reads status, address and body from that request.
 * The body is gathered as raw bytes and decoded at the end, with the code page taken from the
 * Content-Type header.
 */
#include "host/testhost/PageFetch.h"

#include <windows.h>
#include <wininet.h>

#include <cwctype>
#include <memory>
#include <string>

namespace testhost {

namespace {

struct InternetCloser {
    void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// Asks twice: the first call has no buffer and only reports the size needed, the second fills the
// text. A missing header gives an empty string.
std::wstring QueryText(HINTERNET request, DWORD what)
{
    DWORD size = 0;
    HttpQueryInfoW(request, what, nullptr, &size, nullptr);
    if (size == 0)
        return {};
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, what, text.data(), &size, nullptr))
        return {};
    // WinINet counts in bytes, and on success leaves out the terminator, so the division gives the
    // length in characters.
    text.resize(size / sizeof(wchar_t));
    return text;
}

// For example, 'text/html; charset="ISO-8859-1"' is lowered, cut after the 8 characters of
// "charset=", stripped of its opening quote and matched by prefix, which gives 1252.
UINT CodePageOf(const std::wstring& contentType)
{
    std::wstring lower;
    for (wchar_t c : contentType)
        lower += static_cast<wchar_t>(std::towlower(c));
    size_t at = lower.find(L"charset=");
    if (at == std::wstring::npos)
        return CP_UTF8;
    std::wstring charset = lower.substr(at + 8);
    if (!charset.empty() && charset[0] == L'"')
        charset.erase(0, 1);
    if (charset.rfind(L"iso-8859-1", 0) == 0 || charset.rfind(L"windows-1252", 0) == 0 ||
        charset.rfind(L"latin1", 0) == 0)
        return 1252;
    return CP_UTF8;
}

std::wstring Decode(const std::string& bytes, UINT codePage)
{
    // MultiByteToWideChar fails on a length of 0, so empty input must leave here.
    if (bytes.empty())
        return {};
    int size = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

} // namespace

FetchedPage FetchPage(const std::wstring& url)
{
    FetchedPage page;
    page.url = url;
    InternetHandle session(InternetOpenW(L"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)",
                                         INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) {
        // Read before the handles close on return, since closing them may change the last error.
        page.error = GetLastError();
        return page;
    }
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
    InternetHandle request(InternetOpenUrlW(session.get(), url.c_str(), nullptr, 0, flags, 0));
    if (!request) {
        page.error = GetLastError();
        return page;
    }
    // Set for any HTTP status: a 404 counts as reached too, and its body is read like another
    // page's.
    page.reached = true;
    DWORD status = 0, size = sizeof(status);
    if (HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        page.status = status;
    wchar_t finalUrl[INTERNET_MAX_URL_LENGTH] = {};
    DWORD urlSize = sizeof(finalUrl);
    if (InternetQueryOptionW(request.get(), INTERNET_OPTION_URL, finalUrl, &urlSize) && finalUrl[0])
        page.url = finalUrl;

    std::string bytes;
    char buffer[16384];
    DWORD read = 0;
    // The end of the data is a successful read of 0 bytes. Decoding waits until after the loop
    // because a UTF-8 character may be split between two buffers.
    while (InternetReadFile(request.get(), buffer, sizeof(buffer), &read) && read > 0)
        bytes.append(buffer, read);
    page.markup = Decode(bytes, CodePageOf(QueryText(request.get(), HTTP_QUERY_CONTENT_TYPE)));
    return page;
}

} // namespace testhost
