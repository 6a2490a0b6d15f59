// What reaches the browser host from outside: the page's requests for module resources, the
// base64 bodies and screenshots of the protocol, PNG pictures, and the text the add-on writes
// into pages (with its res: addresses).
#include "host/Base64.h"
#include "host/ChromiumPage.h"
#include "host/PngImage.h"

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

    // Rewriting leaves no res: address behind and restoring gives them back.
    std::string rewritten = host::CChromiumPage::RewriteResourceUrls(text);
    std::string restored = host::CChromiumPage::RestoreResourceUrls(rewritten);
    if (host::CChromiumPage::RewriteResourceUrls(restored) != rewritten) std::abort();

    std::string decoded = host::DecodeBase64(text);
    if (host::DecodeBase64(host::EncodeBase64(text)) != text) std::abort();
    host::ArgbImage image;
    host::DecodePng(text, image);
    host::DecodePng(decoded, image);
    return 0;
}
