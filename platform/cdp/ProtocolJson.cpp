#include "platform/cdp/ProtocolJson.h"

#include <simdjson.h>

#include <cstdint>
#include <string>

namespace platform::cdp {
namespace {

// The same value as nlohmann's parser makes of the same text: integers that are not negative
// as unsigned, the last of two equal keys wins.
nlohmann::json Convert(simdjson::dom::element element) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
        nlohmann::json object = nlohmann::json::object();
        for (auto field : simdjson::dom::object(element)) object[std::string(field.key)] = Convert(field.value);
        return object;
    }
    case simdjson::dom::element_type::ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (auto item : simdjson::dom::array(element)) array.push_back(Convert(item));
        return array;
    }
    case simdjson::dom::element_type::STRING:
        return std::string(std::string_view(element));
    case simdjson::dom::element_type::INT64: {
        int64_t value = int64_t(element);
        if (value >= 0) return static_cast<uint64_t>(value);
        return value;
    }
    case simdjson::dom::element_type::UINT64:
        return uint64_t(element);
    case simdjson::dom::element_type::DOUBLE:
        return double(element);
    case simdjson::dom::element_type::BOOL:
        return bool(element);
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return nullptr;
}

}  // namespace

bool ParseProtocolMessage(std::string_view text, nlohmann::json& out) {
    // One parser per thread keeps its buffers from message to message.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
        out = Convert(root);
        return true;
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace platform::cdp
