// The markup lowered on its way into the parser, piece by piece: whatever the size of the
// pieces, they join up to what lowering the whole text and converting it to UTF-8 gives.
#include "addon/services/LoweredMarkup.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantro {
namespace {

template <class Text>
std::string ReadInPieces(Text text, std::size_t piece) {
    CLoweredMarkup lowered(text);
    std::string out;
    std::vector<char> buffer(piece);
    while (const std::size_t n = lowered.Read(buffer.data(), buffer.size()))
        out.append(buffer.data(), n);
    return out;
}

TEST(LoweredMarkupTest, PiecesOfAnySizeJoinUpToTheLoweredText) {
    const std::string run(37, 'K');
    // Lowering lengthens U+023A (2 bytes to 3) and shortens U+212A (3 to 1) and U+0130 (2 to 1);
    // the bytes after "x" are no UTF-8 (cut short, overlong, a surrogate, beyond U+10FFFF, stray).
    const std::string utf8Cases[] = {
        "",
        "<H1 ID='T'>Blue Kettle XL 2000</H1>",
        run + "\xc8\xba" + run + "\xe2\x84\xaa\xc4\xb0" + run,
        "\xc3\x84\xc3\x96 \xe1\xba\x9e \xf0\x9f\x98\x80 \xd0\x96\xce\x91",
        "x\xc3 \xe2\x82 \xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe \x80\xbf\xc3",
        "[\\]^_`@{|}~\x7f\x01Z\x5b",
    };
    for (const std::string& text : utf8Cases) {
        const std::string expected = platform::WideToUtf8(LowerCase(platform::Utf8ToWide(text)));
        EXPECT_EQ(CLoweredMarkup(std::string_view(text)).ReadAll(), expected) << text;
        for (std::size_t piece : {1, 2, 3, 5, 16, 17, 4000})
            EXPECT_EQ(ReadInPieces(std::string_view(text), piece), expected) << text << " in pieces of " << piece;
    }
    const std::wstring wideCases[] = {
        L"<H1 ID='T'>Blue Kettle</H1>",
        L"K" + std::wstring(20, L'A') + L"\u023a\u212a\u0130\U0001F600\u00c4",
        std::wstring(L"a") + wchar_t(0xD800) + L"B" + wchar_t(0xDFFF) + wchar_t(0x110000),
    };
    for (const std::wstring& text : wideCases) {
        const std::string expected = platform::WideToUtf8(LowerCase(text));
        EXPECT_EQ(CLoweredMarkup(std::wstring_view(text)).ReadAll(), expected);
        for (std::size_t piece : {1, 2, 3, 5, 4000})
            EXPECT_EQ(ReadInPieces(std::wstring_view(text), piece), expected) << "pieces of " << piece;
    }
}

} // namespace
} // namespace vantro
