// Fuzz target of the test host's page parser: any bytes (each one a character) as a document
// and as a fragment. Parsing never crashes or hangs, the tree always has its html, head and
// body, and markup written from a tree reads back into the same markup.
#include "host/testhost/Dom.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring markup(data, data + size);
    using namespace testhost::dom;

    Document doc = ParseDocument(markup);
    Check(doc.root && doc.head && doc.body);
    Check(doc.head->parent == doc.root.get() && doc.body->parent == doc.root.get());
    std::wstring written = SerialiseDocument(doc);
    Check(SerialiseDocument(ParseDocument(written)) == written);

    auto body = NewElement(L"body");
    ReplaceChildren(*body, ParseFragment(markup));
    std::wstring inner = InnerHtml(*body);
    auto again = NewElement(L"body");
    ReplaceChildren(*again, ParseFragment(inner));
    Check(InnerHtml(*again) == inner);
    return 0;
}
