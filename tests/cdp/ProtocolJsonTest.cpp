/*
 * Checks ParseProtocolMessage against nlohmann's own parser, which serves as the reference. Each
 * text goes through both, and the results are compared by Shape, or by their dump where only the
 * reference's verdict matters. Broken input must be refused and leave the output argument as it
 * was.
 */
#include "platform/cdp/ProtocolJson.h"

#include <gtest/gtest.h>

#include <string>

using platform::cdp::ParseProtocolMessage;
using Json = nlohmann::json;

namespace {

// The value and the kinds of its numbers, as text: 1 and 1.0 differ, so do -1 and 1.
std::string Shape(const Json& value) {
    // The dump alone hides the stored kind of an integer, so a letter is added for it: the parsed
    // array [1,-1] becomes "[1,-1]|1u|-1i".
    std::string out = value.dump();
    value.is_structured() ? void() : void(out += value.is_number_unsigned() ? "u" : value.is_number_integer() ? "i" : "");
    // Anything but an array or object yields an empty list here, which ends the recursion.
    for (const auto& item : value.is_structured() ? value : Json::array())
        out += "|" + Shape(item);
    return out;
}

}  // namespace

TEST(ProtocolJson, ReadsWhatNlohmannReadsTheSameWay) {
    const std::string page(1 << 20, 'x');
    const char* texts[] = {
        R"({"id":17,"result":{"result":{"type":"number","value":1,"description":"1"}},"sessionId":"AB"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"n","payload":"{\"token\":3}","executionContextId":-2}})",
        R"({"id":1,"error":{"code":-32000,"message":"Cannot find context","data":null}})",
        R"({"a":[1,-1,1.0,1e3,18446744073709551615,9223372036854775807,-9223372036854775808,true,false,null]})",
        R"({"s":"\u00e9\ud83d\ude00 \"quoted\" \\ \/ \b\f\n\r\t"})",
        R"({"dup":1,"dup":2})",
        R"({"deep":[[[[[[[[[[{"x":[]}]]]]]]]]]],"empty":{}})",
        R"(  {"spaced" : [ 1 , 2 ] }  )",
    };
    for (const char* text : texts) {
        Json ours;
        // Among the texts are the limits of 64-bit integers, escapes, and a repeated key, for
        // which both parsers must keep the same value.
        ASSERT_TRUE(ParseProtocolMessage(text, ours)) << text;
        EXPECT_EQ(Shape(ours), Shape(Json::parse(text))) << text;
    }
    Json big;
    ASSERT_TRUE(ParseProtocolMessage(R"({"id":2,"result":{"value":")" + page + R"("}})", big));
    EXPECT_EQ(big["result"]["value"].get<std::string>(), page);
}

TEST(ProtocolJson, TextsOnlyNlohmannReadsAreReadByItAndBrokenOnesByNeither) {
    // Beyond 64 bits, and a lone surrogate escape: whatever nlohmann's parser makes of them.
    for (const char* text : {R"({"n":123456789012345678901234567890})", R"({"s":"\ud800"})", R"({"s":"\udc00x"})"}) {
        Json ours;
        // With exceptions turned off, a refused text gives a discarded value instead of a throw.
        Json theirs = Json::parse(text, nullptr, false);
        EXPECT_EQ(ParseProtocolMessage(text, ours), !theirs.is_discarded()) << text;
        if (!theirs.is_discarded()) {
            EXPECT_EQ(ours.dump(), theirs.dump()) << text;
        }
    }
    for (const char* text : {"", "{", R"({"a":})", "{\"a\":\"\xff\"}", R"({"a":1}{"b":2})", "nul"}) {
        // The marker shows that a failed parse writes nothing, not even a partial result.
        Json untouched = "before";
        EXPECT_FALSE(ParseProtocolMessage(text, untouched)) << text;
        EXPECT_EQ(untouched, "before");
    }
}
