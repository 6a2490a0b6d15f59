#include "platform/cdp/ProtocolCbor.h"

#include <gtest/gtest.h>

#include <string>

using platform::cdp::DecodeProtocolMessage;
using platform::cdp::EncodeProtocolMessage;
using platform::cdp::ProtocolMessageLength;
using Json = nlohmann::json;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// A map (or an array) wrapped as the browser wraps every one.
std::string Envelope(const std::string& items, char start = '\xbf') {
    std::string body = start + items + "\xff";
    std::string out = Bytes({0xd8, 0x18, 0x5a});
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(body.size() >> shift));
    return out + body;
}

// The value and the kinds of its numbers, as text: 1 and 1.0 differ, so do -1 and 1.
std::string Shape(const Json& value) {
    std::string out = value.dump();
    value.is_structured() ? void() : void(out += value.is_number_unsigned() ? "u" : value.is_number_integer() ? "i" : "");
    for (const auto& item : value.is_structured() ? value : Json::array())
        out += "|" + Shape(item);
    return out;
}

}  // namespace

TEST(ProtocolCbor, WritesMessagesAsTheBrowsersOwnConversionDoes) {
    struct Case {
        Json message;
        std::string bytes;
    } cases[] = {
        {Json{{"id", 1}, {"method", "A"}},
         Envelope("\x62id\x01\x66method\x61" "A")},
        // Texts beyond 7 bits as UTF-16 code units, a faulty UTF-8 byte as U+FFFD.
        {Json{{"s", "\xc3\xa9\xf0\x9f\x98\x80"}}, Envelope("\x61s" + Bytes({0x46, 0xe9, 0x00, 0x3d, 0xd8, 0x00, 0xde}))},
        {Json{{"s", "a\xff"}}, Envelope("\x61s" + Bytes({0x44, 'a', 0x00, 0xfd, 0xff}))},
        // Whole numbers of 32 bits as integers, others and fractions as doubles.
        {Json{{"n", Json::array({0, 24, -1, -2147483648LL, 2147483648LL, 1.5, true, nullptr})}},
         Envelope("\x61n" + Envelope(Bytes({0x00, 0x18, 0x18, 0x20, 0x3a, 0x7f, 0xff, 0xff, 0xff, 0xfb, 0x41, 0xe0, 0, 0, 0,
                                             0, 0, 0, 0xfb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0, 0xf5, 0xf6}),
                                      '\x9f'))},
        {Json{{"o", Json::object()}}, Envelope("\x61o" + Envelope(""))},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeProtocolMessage(c.message), c.bytes) << c.message.dump();
}

TEST(ProtocolCbor, ReadsBackWhatItWrites) {
    const std::string page(1 << 20, 'x');
    const char* texts[] = {
        R"({"id":17,"result":{"result":{"type":"number","value":1,"description":"1"}},"sessionId":"AB"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"n","payload":"{\"token\":3}","executionContextId":-2}})",
        R"({"id":1,"error":{"code":-32000,"message":"Cannot find context","data":null}})",
        R"({"a":[1,-1,1.0,1e3,2147483647,-2147483648,true,false,null,"","\u00e9\ud83d\ude00"],"deep":[[[{"x":[]}]]],"e":{}})",
    };
    for (const char* text : texts) {
        Json ours;
        ASSERT_TRUE(DecodeProtocolMessage(EncodeProtocolMessage(Json::parse(text)), ours)) << text;
        EXPECT_EQ(Shape(ours), Shape(Json::parse(text))) << text;
    }
    Json big;
    ASSERT_TRUE(DecodeProtocolMessage(EncodeProtocolMessage(Json{{"id", 2}, {"value", page + "\xc3\xa9"}}), big));
    EXPECT_EQ(big["value"].get<std::string>(), page + "\xc3\xa9");
}

TEST(ProtocolCbor, ReadsEveryFormTheBrowserMaySend) {
    struct Case {
        std::string bytes;
        Json value;
    } cases[] = {
        // UTF-16 with a pair and a lone surrogate; a faulty UTF-8 byte.
        {Envelope("\x61s" + Bytes({0x46, 0x3d, 0xd8, 0x00, 0xde, 0x00, 0xd8})), Json{{"s", "\xf0\x9f\x98\x80\xef\xbf\xbd"}}},
        {Envelope("\x61s\x62" "a\xff"), Json{{"s", "a\xef\xbf\xbd"}}},
        // Binary data as its base64 text, as the JSON form has it.
        {Envelope("\x64" "data" + Bytes({0xd6, 0x44, 0x89, 'P', 'N', 'G'})), Json{{"data", "iVBORw=="}}},
        // Strings in chunks, maps and arrays of given length, a map not wrapped.
        {Envelope("\x61s" + Bytes({0x7f, 0x62, 'a', 'b', 0x61, 'c', 0xff})), Json{{"s", "abc"}}},
        {Bytes({0xa2, 0x61, 'k', 0x82, 0x01, 0x02, 0x61, 'e', 0x80}), Json{{"k", Json::array({1u, 2u})}, {"e", Json::array()}}},
        // Numbers of every width.
        {Bytes({0x9f, 0x1b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x3b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                0xff, 0xf9, 0x3c, 0x00, 0xfa, 0x3f, 0xc0, 0x00, 0x00, 0xf7, 0xff}),
         Json::array({18446744073709551615ULL, INT64_MIN, 1.0, 1.5, nullptr})},
    };
    for (const auto& c : cases) {
        Json ours;
        ASSERT_TRUE(DecodeProtocolMessage(c.bytes, ours)) << c.value.dump();
        EXPECT_EQ(Shape(ours), Shape(c.value));
    }
}

TEST(ProtocolCbor, RefusesBytesThatAreNotOneWholeMessage) {
    const std::string whole = EncodeProtocolMessage(Json{{"id", 1}});
    const std::string broken[] = {
        "",
        whole.substr(0, whole.size() - 1),
        whole + "\x01",
        Envelope("\x61s" + Bytes({0x43, 'a', 0, 'b'})),  // UTF-16 of an odd length
        Envelope(Bytes({0x01, 0x02})),                   // a key that is no text
        Envelope(Bytes({0x61, 'k', 0xff})),              // a break where a value belongs
        Bytes({0x82, 0x01}),                             // an array shorter than it says
        Bytes({0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
        Bytes({0x1f}),
        Bytes({0xd8, 0x18, 0x42, 0x01, 0x02}),           // an embedded item with bytes left over
        std::string(2000, '\x9f') + std::string(2000, '\xff'),
    };
    for (const auto& bytes : broken) {
        Json untouched = "before";
        EXPECT_FALSE(DecodeProtocolMessage(bytes, untouched)) << Json(bytes).dump(-1, ' ', true, Json::error_handler_t::replace);
        EXPECT_EQ(untouched, "before");
    }
}

TEST(ProtocolCbor, TellsWhereAMessageEndsFromItsHeader) {
    const std::string whole = EncodeProtocolMessage(Json{{"id", 1}, {"method", "Page.enable"}});
    EXPECT_EQ(ProtocolMessageLength(whole + "more"), whole.size());
    EXPECT_EQ(ProtocolMessageLength(whole.substr(0, 7)), whole.size());
    EXPECT_EQ(ProtocolMessageLength(whole.substr(0, 6)), std::nullopt);
    EXPECT_EQ(ProtocolMessageLength("{\"id\":1}\0"), std::size_t{0});
}
