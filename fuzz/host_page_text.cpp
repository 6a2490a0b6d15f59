// What reaches the browser host from outside: the page's requests for module resources, the
// base64 bodies and screenshots of the protocol, PNG pictures, and the text the add-on writes
// into pages (with its res: addresses) and the ids such markup is taken to make.
#include "host/Base64.h"
#include "host/ChromiumPage.h"
#include "host/MarkupIds.h"
#include "host/PngImage.h"
#include "host/ResourceUrls.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string module, name;
    if (host::CChromiumPage::ParseResourceRequest(host::CChromiumPage::ResourcePrefix() + text, module, name) &&
        (module.empty() || name.empty()))
        std::abort();
    host::CChromiumPage::ParseResourceRequest(text, module, name);

    // Restoring gives back what rewriting changed; without a loaded module nothing changes.
    auto anyModule = [](const std::string&) { return true; };
    auto noModule = [](const std::string&) { return false; };
    std::string rewritten = host::RewriteResourceUrlsInMarkup(text, anyModule);
    if (host::RewriteResourceUrlsInMarkup(host::RestoreResourceUrlsInMarkup(rewritten), anyModule) != rewritten) std::abort();
    if (host::RewriteResourceUrlsInMarkup(text, noModule) != text) std::abort();
    std::string css = host::RewriteResourceUrlsInCss(text, anyModule);
    if (host::RewriteResourceUrlsInCss(host::RestoreResourceUrlsInCss(css), anyModule) != css) std::abort();
    if (host::RewriteResourceUrlsInCss(text, noModule) != text) std::abort();

    std::string decoded = host::DecodeBase64(text);
    if (host::DecodeBase64(host::EncodeBase64(text)) != text) std::abort();
    // Every id the markup is taken to make is written in it.
    for (const std::string& id : host::IdsCertainlyCreated(text))
        if (id.empty() || text.find(id) == std::string::npos) std::abort();
    host::ArgbImage image;
    host::DecodePng(text, image);
    host::DecodePng(decoded, image);
    return 0;
}
