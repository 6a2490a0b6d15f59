// What reaches the browser host from outside: the page's requests for module resources, the
// base64 bodies and screenshots of the protocol, PNG pictures, and the text the add-on writes
// into pages (with its res: addresses) and the ids such markup is taken to make.
#include "host/Base64.h"
#include "host/ChromiumPage.h"
#include "host/MarkupIds.h"
#include "host/PngImage.h"
#include "host/ResourceUrls.h"

#include <zlib.h>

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
    // A long answer of the page, deflated: damaged ones fail, a well-made one gives its text back.
    for (const std::string& packed : {text, decoded}) {
        try {
            host::CChromiumPage::UnpackAnswer(host::Json{{"$vantroDeflated", host::EncodeBase64(packed)}});
        } catch (const platform::cdp::CCdpError&) {
        }
    }
    std::string deflated(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        stream.next_in = reinterpret_cast<Bytef*>(text.data());
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
        stream.avail_out = static_cast<uInt>(deflated.size());
        int status = deflate(&stream, Z_FINISH);
        deflated.resize(stream.total_out);
        deflateEnd(&stream);
        if (status != Z_STREAM_END) std::abort();
        host::Json back = host::CChromiumPage::UnpackAnswer(host::Json{{"$vantroDeflated", host::EncodeBase64(deflated)}});
        if (!back.is_string() || back.get<std::string>() != text) std::abort();
    }
    // Every id the markup is taken to make is written in it.
    for (const std::string& id : host::IdsCertainlyCreated(text))
        if (id.empty() || text.find(id) == std::string::npos) std::abort();
    host::ArgbImage image;
    host::DecodePng(text, image);
    host::DecodePng(decoded, image);
    return 0;
}
