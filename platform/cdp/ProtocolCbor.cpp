/*
 * Turns JSON values into the CBOR bytes of the DevTools pipe and back, and tells from the first
 * bytes how long a message is. Encoding walks the value recursively and appends to one growing
 * string; each map and array is wrapped in an envelope whose length is filled in after its content
 * is written. Decoding moves one position through a view of the bytes and gives up at the first
 * item it cannot accept. Both directions share the text helpers, which replace faulty characters
 * with U+FFFD, so decoded strings are always valid UTF-8. No state is kept between calls.
 */
#include "platform/cdp/ProtocolCbor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform::cdp {

using Json = nlohmann::json;

namespace {

// The major types are kept already shifted into the top three bits, so a head byte is built by
// or-ing in the low five bits and tested by masking with 0xe0.
constexpr std::uint8_t kMajorUnsigned = 0 << 5;
constexpr std::uint8_t kMajorNegative = 1 << 5;
constexpr std::uint8_t kMajorBytes = 2 << 5;
constexpr std::uint8_t kMajorText = 3 << 5;
constexpr std::uint8_t kMajorArray = 4 << 5;
constexpr std::uint8_t kMajorMap = 5 << 5;
constexpr std::uint8_t kMajorTag = 6 << 5;
constexpr std::uint8_t kMajorSimple = 7 << 5;

// In the low five bits of a head this means that no length follows and the content runs up to a
// kBreak byte.
constexpr std::uint8_t kIndefinite = 31;
constexpr std::uint8_t kBreak = 0xff;
constexpr std::uint8_t kFalse = 0xf4;
constexpr std::uint8_t kTrue = 0xf5;
constexpr std::uint8_t kNull = 0xf6;
constexpr std::uint8_t kDouble = 0xfb;

constexpr std::uint64_t kTagEmbeddedItem = 24;
constexpr std::uint64_t kTagBase64 = 22;

// Tag 24 and the head of a byte string with a 32-bit length: what every map and array starts with.
constexpr char kEnvelope[] = {'\xd8', '\x18', '\x5a'};
// Seven bytes: three fixed ones and a 32-bit length, most significant byte first. The length
// counts only what follows the header.
constexpr std::size_t kEnvelopeHeader = sizeof kEnvelope + 4;

// Deeper values than any message of the browser has; a deeper text is refused, not recursed into.
constexpr int kMaxDepth = 1000;

constexpr char32_t kReplacement = 0xfffd;

// Writes the shortest head that holds n: below 24 it sits in the first byte itself, otherwise 1,
// 2, 4 or 8 big-endian bytes follow. A text of 500 bytes gets 79 01 f4, that is 0x60 | 25 and then
// 0x01f4.
void PutHead(std::string& out, std::uint8_t major, std::uint64_t n) {
    auto put = [&](std::uint8_t info, int bytes) {
        out.push_back(static_cast<char>(major | info));
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>(n >> shift));
    };
    // With zero extra bytes the shift starts at -8, so the loop in put does not run.
    if (n < 24) put(static_cast<std::uint8_t>(n), 0);
    else if (n <= 0xff) put(24, 1);
    else if (n <= 0xffff) put(25, 2);
    else if (n <= 0xffffffff) put(26, 4);
    else put(27, 8);
}

// Tests eight bytes at a time. The mask is the same in each byte, so the machine's byte order does
// not matter, and memcpy permits reading from any alignment. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

// The next code point of UTF-8 text at `i`, which moves past it; a faulty byte is U+FFFD
// and only that byte is passed.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The caller must ensure that i is below the size of the text, since the lead byte is read
    // unchecked.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int length;
    char32_t point, least;
    if (lead < 0x80) {
        ++i;
        // The leads 0xc0 and 0xc1 are left out because they could only begin overlong forms, and
        // those above 0xf4 because they would pass U+10FFFF.
        return lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, point = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, point = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    // A broken sequence gives up its lead byte only, and the rest is looked at afresh: e2 82 41
    // yields U+FFFD, U+FFFD and then 'A', so the valid letter is not swallowed.
    for (int k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xc0) != 0x80) {
            ++i;
            return kReplacement;
        }
        point = point << 6 | (next & 0x3f);
    }
    // The lead byte alone does not rule out every bad form: e0 80 80 gets here with point 0, below
    // the 0x800 that three bytes must at least encode. Surrogates and values past U+10FFFF are
    // refused here too.
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return point;
}

// Does not check its argument: callers must have replaced surrogates and out-of-range values
// before, as both text converters below do.
void PutUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xc0 | point >> 6));
        out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | point >> 12));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | point >> 18));
        out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3f)));
    }
}

// ASCII goes out as a text string, anything else as a byte string of UTF-16 units, low byte first.
// The reader relies on the same rule when it takes an untagged byte string for UTF-16. "é" becomes
// 42 e9 00.
void PutText(std::string& out, std::string_view text) {
    if (IsAscii(text)) {
        PutHead(out, kMajorText, text.size());
        out.append(text);
        return;
    }
    std::string units;
    // Enough for any input: an ASCII or faulty byte grows to two bytes, and longer sequences never
    // need more than twice their size.
    units.reserve(text.size() * 2);
    auto unit = [&](char32_t u) {
        units.push_back(static_cast<char>(u & 0xff));
        units.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t point = NextCodePoint(text, i);
        // Points above U+FFFF become a surrogate pair. For U+1F600 the offset is 0xf600, which
        // gives 0xd800 + 0x3d = 0xd83d and 0xdc00 + 0x200 = 0xde00.
        if (point >= 0x10000) {
            unit(0xd800 + ((point - 0x10000) >> 10));
            unit(0xdc00 + ((point - 0x10000) & 0x3ff));
        } else {
            unit(point);
        }
    }
    PutHead(out, kMajorBytes, units.size());
    out += units;
}

// Writes the bits of the double most significant byte first, always in the full eight-byte form;
// 1.0 becomes fb 3f f0 and six zero bytes.
void PutDouble(std::string& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.push_back(static_cast<char>(kDouble));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bits >> shift));
}

// Only the 32-bit signed range is written as a CBOR integer. Wider values go out as doubles, which
// are exact up to 2^53 in magnitude and rounded beyond that where needed.
void PutInteger(std::string& out, std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        PutDouble(out, static_cast<double>(value));
    else if (value >= 0)
        PutHead(out, kMajorUnsigned, static_cast<std::uint64_t>(value));
    else
        PutHead(out, kMajorNegative, static_cast<std::uint64_t>(-1 - value));
}

void PutValue(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
        // An offset rather than a pointer, because the string may reallocate while the children
        // are appended.
        const std::size_t start = out.size();
        out.append(kEnvelope, sizeof kEnvelope);
        // Room for the length, which is not known until the content and its break byte are
        // written.
        out.append(4, '\0');
        if (value.is_object()) {
            out.push_back(static_cast<char>(kMajorMap | kIndefinite));
            for (const auto& [key, item] : value.items()) {
                PutText(out, key);
                PutValue(out, item);
            }
        } else {
            out.push_back(static_cast<char>(kMajorArray | kIndefinite));
            for (const auto& item : value) PutValue(out, item);
        }
        out.push_back(static_cast<char>(kBreak));
        // Nested containers have filled in their own lengths by now, so their envelopes are
        // counted whole. An empty object is d8 18 5a 00 00 00 02 bf ff: nine bytes less the header
        // of seven gives 2.
        const std::uint64_t length = out.size() - start - kEnvelopeHeader;
        for (int k = 0; k < 4; ++k) out[start + sizeof kEnvelope + k] = static_cast<char>(length >> (24 - 8 * k));
        break;
    }
    case Json::value_t::string: PutText(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out.push_back(static_cast<char>(value.get<bool>() ? kTrue : kFalse)); break;
    case Json::value_t::number_integer: PutInteger(out, value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: {
        std::uint64_t n = value.get<std::uint64_t>();
        // The same limit as in PutInteger, needed again because the library stores unsigned
        // numbers as a type of their own, whose upper half does not fit int64.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) PutDouble(out, static_cast<double>(n));
        else PutHead(out, kMajorUnsigned, n);
        break;
    }
    case Json::value_t::number_float: PutDouble(out, value.get<double>()); break;
    // Null, and any kind of value without a case above, is written as null.
    default: out.push_back(static_cast<char>(kNull)); break;
    }
}

// Standard Base64 with padding. Three bytes form a 24-bit group that is cut into four digits of
// six bits.
std::string Base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kDigits[group >> shift & 0x3f]);
    }
    // One or two bytes are left over, and the missing ones count as zero. The single byte 0x4d
    // gives the group 0x4d0000, digits 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        std::uint32_t group = at(i) << 16 | (i + 1 < bytes.size() ? at(i + 1) << 8 : 0);
        out.push_back(kDigits[group >> 18 & 0x3f]);
        out.push_back(kDigits[group >> 12 & 0x3f]);
        out.push_back(i + 1 < bytes.size() ? kDigits[group >> 6 & 0x3f] : '=');
        out.push_back('=');
    }
    return out;
}

// Copies ASCII as it is; other text is taken apart and rebuilt so that faulty bytes become U+FFFD.
// This matters because nlohmann's dump throws by default on invalid UTF-8.
std::string TextFromUtf8(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) PutUtf8(out, NextCodePoint(bytes, i));
    return out;
}

// Reads units low byte first, the reverse of what PutText does. A trailing odd byte would be
// ignored here, so the callers refuse odd sizes first.
std::string TextFromUtf16(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2 * 3 / 2 + 16);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
    };
    for (std::size_t k = 0; k < units; ++k) {
        char32_t u = unit(k);
        // A high surrogate is joined only with a low one directly after it, and the extra ++k
        // skips that second unit. A surrogate without its partner becomes U+FFFD.
        if (u >= 0xd800 && u <= 0xdbff && k + 1 < units && unit(k + 1) >= 0xdc00 && unit(k + 1) <= 0xdfff) {
            PutUtf8(out, 0x10000 + ((u - 0xd800) << 10) + (unit(k + 1) - 0xdc00));
            ++k;
        } else {
            PutUtf8(out, u >= 0xd800 && u <= 0xdfff ? kReplacement : u);
        }
    }
    return out;
}

// Widens a 16-bit float. Normal values have an implied leading bit worth 1024: 0x3c00 has exponent
// 15 and mantissa 0, so 1024 * 2^(15-25) = 1. Exponent 0 has no such bit, and exponent 31 stands
// for infinity or NaN.
double HalfToDouble(std::uint16_t half) {
    const int exponent = half >> 10 & 0x1f;
    const int mantissa = half & 0x3ff;
    double value;
    if (exponent == 0) value = std::ldexp(mantissa, -24);
    else if (exponent == 31) value = mantissa ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else value = std::ldexp(mantissa + 1024, exponent - 25);
    return half & 0x8000 ? -value : value;
}

// A recursive-descent reader over bytes it does not own, which must outlive it. Its methods return
// false on malformed or truncated input; the position and the output are then not meaningful, so
// the whole read has to be dropped. While reading succeeds m_at never passes the end, which keeps
// the subtraction m_bytes.size() - m_at from wrapping.
class CReader {
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}

    // Bytes left over after the first item make the whole input invalid.
    bool ReadAll(Json& out) { return ReadItem(out, 0) && m_at == m_bytes.size(); }

private:
    struct Head {
        std::uint8_t major;
        std::uint8_t info;
        std::uint64_t value;
    };

    bool ReadHead(Head& head) {
        if (m_at >= m_bytes.size()) return false;
        const auto initial = static_cast<std::uint8_t>(m_bytes[m_at++]);
        head.major = initial & 0xe0;
        head.info = initial & 0x1f;
        // For an indefinite length this leaves 31 in value, which is not a length; callers must
        // test info before they use it.
        head.value = head.info;
        // Only strings, arrays and maps have an indefinite length (and a break is no item).
        if (head.info == kIndefinite)
            return head.major == kMajorBytes || head.major == kMajorText || head.major == kMajorArray || head.major == kMajorMap;
        if (head.info < 24) return true;
        // 28 to 30 are reserved in CBOR and have no defined length.
        if (head.info > 27) return false;
        // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 following bytes.
        const std::size_t bytes = std::size_t{1} << (head.info - 24);
        if (m_bytes.size() - m_at < bytes) return false;
        head.value = 0;
        for (std::size_t k = 0; k < bytes; ++k) head.value = head.value << 8 | static_cast<unsigned char>(m_bytes[m_at++]);
        return true;
    }

    bool AtBreak() const { return m_at < m_bytes.size() && static_cast<std::uint8_t>(m_bytes[m_at]) == kBreak; }

    // The bytes of a byte or text string of the given major type whose head was read.
    bool ReadStringBytes(const Head& head, std::string& out) {
        if (head.info != kIndefinite) {
            // Compared with what remains instead of adding to m_at, since a huge length could
            // overflow the sum.
            if (head.value > m_bytes.size() - m_at) return false;
            out.append(m_bytes.substr(m_at, head.value));
            m_at += head.value;
            return true;
        }
        // Chunks must have the same major type and a definite length, so the recursion goes only
        // one level deep. At the end of input AtBreak is false and ReadHead then fails, so a
        // missing break cannot loop forever.
        while (!AtBreak()) {
            Head chunk;
            if (!ReadHead(chunk) || chunk.major != head.major || chunk.info == kIndefinite || !ReadStringBytes(chunk, out))
                return false;
        }
        ++m_at;
        return true;
    }

    // Keys come in the same two forms as PutText writes: text, or UTF-16 in a byte string. Other
    // key types, which CBOR would allow, are refused because a JSON key is a string.
    bool ReadKey(std::string& key) {
        Head head;
        std::string bytes;
        if (!ReadHead(head) || (head.major != kMajorText && head.major != kMajorBytes) || !ReadStringBytes(head, bytes))
            return false;
        if (head.major == kMajorText) {
            key = TextFromUtf8(bytes);
            return true;
        }
        if (bytes.size() % 2) return false;
        key = TextFromUtf16(bytes);
        return true;
    }

    bool ReadItem(Json& out, int depth) {
        // Arrays, maps and tags each add a level. A container in an envelope costs two, one for
        // the tag and one for itself, so about 500 of them can be nested.
        if (depth > kMaxDepth) return false;
        Head head;
        if (!ReadHead(head)) return false;
        switch (head.major) {
        case kMajorUnsigned:
            out = head.value;
            return true;
        case kMajorNegative:
            // -1 - n fits int64 up to n = 2^63 - 1, which gives the smallest int64. Larger n is
            // returned as a double, with rounding.
            if (head.value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                out = -1.0 - static_cast<double>(head.value);
            else
                out = -1 - static_cast<std::int64_t>(head.value);
            return true;
        case kMajorBytes: {
            std::string bytes;
            if (!ReadStringBytes(head, bytes) || bytes.size() % 2) return false;
            out = TextFromUtf16(bytes);
            return true;
        }
        case kMajorText: {
            // A large text is read straight from the message when it is all ASCII.
            if (head.info != kIndefinite && head.value <= m_bytes.size() - m_at) {
                out = TextFromUtf8(m_bytes.substr(m_at, head.value));
                m_at += head.value;
                return true;
            }
            // Reached by chunked text, and by a length past the end, which ReadStringBytes
            // refuses. Chunks are joined before decoding, so a character split between two of them
            // survives.
            std::string bytes;
            if (!ReadStringBytes(head, bytes)) return false;
            out = TextFromUtf8(bytes);
            return true;
        }
        case kMajorArray: {
            out = Json::array();
            // Each item takes at least one byte, so a count above the remaining bytes cannot be
            // met and is refused before any item is read.
            if (head.info != kIndefinite && head.value > m_bytes.size() - m_at) return false;
            for (std::uint64_t k = 0; head.info == kIndefinite ? !AtBreak() : k < head.value; ++k) {
                Json item;
                if (!ReadItem(item, depth + 1)) return false;
                out.push_back(std::move(item));
            }
            // The loop stopped at the break byte, and this steps over it.
            if (head.info == kIndefinite && m_at++ >= m_bytes.size()) return false;
            return true;
        }
        case kMajorMap: {
            out = Json::object();
            if (head.info != kIndefinite && head.value > m_bytes.size() - m_at) return false;
            for (std::uint64_t k = 0; head.info == kIndefinite ? !AtBreak() : k < head.value; ++k) {
                std::string key;
                Json item;
                if (!ReadKey(key) || !ReadItem(item, depth + 1)) return false;
                // When a key occurs twice, the later value replaces the earlier one.
                out[key] = std::move(item);
            }
            if (head.info == kIndefinite && m_at++ >= m_bytes.size()) return false;
            return true;
        }
        case kMajorTag: return ReadTagged(head.value, out, depth);
        case kMajorSimple: return ReadSimple(head, out);
        }
        return false;
    }

    bool ReadTagged(std::uint64_t tag, Json& out, int depth) {
        // Other tags are dropped and the item behind them is returned as if untagged. The added
        // depth also bounds a long chain of tags.
        if (tag != kTagEmbeddedItem && tag != kTagBase64) return ReadItem(out, depth + 1);
        Head head;
        std::string bytes;
        if (!ReadHead(head) || head.major != kMajorBytes) return false;
        // Marks real binary data, which JSON cannot hold, so it is handed on as Base64 text
        // instead of being read as UTF-16.
        if (tag == kTagBase64) {
            if (!ReadStringBytes(head, bytes)) return false;
            out = Base64(bytes);
            return true;
        }
        // An embedded item: read in place, it must fill its byte string exactly.
        if (head.info == kIndefinite || head.value > m_bytes.size() - m_at) return false;
        // The inner reader sees only the embedded bytes, so an item with a wrong length cannot
        // read into what follows the envelope. It shares the view without copying and continues
        // the depth count.
        CReader inner(m_bytes.substr(m_at, head.value));
        if (!inner.ReadItem(out, depth + 1) || inner.m_at != head.value) return false;
        m_at += head.value;
        return true;
    }

    // Booleans and null lie in the head byte itself, and CBOR's undefined (23) also becomes null.
    // For floats ReadHead has already assembled the big-endian bits in head.value, so they only
    // need reinterpreting. Other simple values are refused.
    bool ReadSimple(const Head& head, Json& out) {
        switch (head.info) {
        case 20: out = false; return true;
        case 21: out = true; return true;
        case 22:
        case 23: out = nullptr; return true;
        case 25: out = HalfToDouble(static_cast<std::uint16_t>(head.value)); return true;
        case 26: {
            float value;
            auto bits = static_cast<std::uint32_t>(head.value);
            std::memcpy(&value, &bits, sizeof value);
            out = static_cast<double>(value);
            return true;
        }
        case 27: {
            double value;
            std::memcpy(&value, &head.value, sizeof value);
            out = value;
            return true;
        }
        }
        return false;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

}  // namespace

std::string EncodeProtocolMessage(const Json& message) {
    std::string out;
    PutValue(out, message);
    return out;
}

// Decodes into a local value first, so out keeps its old content when the bytes are refused.
bool DecodeProtocolMessage(std::string_view bytes, Json& out) {
    Json value;
    if (!CReader(bytes).ReadAll(value)) return false;
    out = std::move(value);
    return true;
}

// Gives the full size of the message at the start of bytes, header included, so a stream can be
// cut into messages. No value means that fewer than seven bytes are there yet; 0 means that they
// do not start with an envelope, and cannot be confused with a real size, which is at least 7. The
// result may exceed bytes.size(), and the caller then has to wait for the rest. A length field of
// 2 gives 9.
std::optional<std::size_t> ProtocolMessageLength(std::string_view bytes) {
    if (bytes.size() < kEnvelopeHeader) return std::nullopt;
    if (bytes.compare(0, sizeof kEnvelope, std::string_view(kEnvelope, sizeof kEnvelope)) != 0) return 0;
    std::size_t length = 0;
    for (std::size_t k = sizeof kEnvelope; k < kEnvelopeHeader; ++k) length = length << 8 | static_cast<unsigned char>(bytes[k]);
    return kEnvelopeHeader + length;
}

}  // namespace platform::cdp
