// The browser's protocol messages in its binary form (Chromium's --remote-debugging-pipe=cbor).
//
// Chromium keeps its protocol messages as CBOR inside and turns them into JSON only for a
// client that asks for JSON; a page's markup of a megabyte then crosses without being escaped
// and converted on the way. The form is the one Chromium's own JSON conversion gives:
// - every message is one map wrapped as an embedded CBOR item (tag 24 around a byte string
//   with a 32-bit length), which is also how the pipe tells where a message ends;
// - maps and arrays of indefinite length, each wrapped the same way;
// - a text of 7-bit characters as a text string, any other text as a byte string of UTF-16
//   code units, little-endian;
// - whole numbers that fit 32 bits as integers, every other number as a double;
// - binary data as a byte string tagged 22, which is handed on as its base64 text, as the
//   JSON form gives it.
//
// The values are the nlohmann values the rest of the client works with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cdp {

// The message as the browser reads it. Text that is not UTF-8 has its faulty bytes replaced
// by U+FFFD.
std::string EncodeProtocolMessage(const nlohmann::json& message);

// False when the bytes are not one whole message; `out` is then left as it was. A text with a
// lone surrogate has it replaced by U+FFFD.
bool DecodeProtocolMessage(std::string_view bytes, nlohmann::json& out);

// How long the message at the start of `bytes` is, header included, once its header is in:
// nullopt while fewer bytes than a header are there; 0 when they cannot start a message.
std::optional<std::size_t> ProtocolMessageLength(std::string_view bytes);

}  // namespace platform::cdp
