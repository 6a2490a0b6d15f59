// Reading the browser's protocol messages. A message can hold a whole page's markup as one
// string value, so it is parsed by simdjson, which reads such a text an order of magnitude
// faster than nlohmann's parser, and then handed on as the nlohmann value the rest of the
// client works with. A text simdjson refuses is given to nlohmann's parser, so what reads and
// what is dropped stays as that parser decides.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace platform::cdp {

// False when the text is no JSON at all; `out` is then left as it was.
bool ParseProtocolMessage(std::string_view text, nlohmann::json& out);

}  // namespace platform::cdp
