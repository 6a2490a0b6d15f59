/*
 * Works out from a cabinet's header where its signature lies and which byte ranges its digest
 * covers, and reads the digest algorithm and digest bytes out of a DER content.
 * ReadCabinetSignature checks the header fields against each other before it hands out a range.
 * ReadIndirectDigest walks nested DER elements through Expect, which leaves the bounds checks to
 * Next, and DottedOid turns the encoded algorithm identifier into text. Both readers return
 * nothing at the first mismatch.
 */
#include "updater/CabinetSignature.h"

#include <cstdint>

namespace updater {

namespace {

// Reads little-endian: bytes 44 00 00 00 (hex) give 68. Each byte goes through unsigned char
// because a signed char of 0x80 or more would spread ones over the higher bits. The caller must
// make sure that at + 3 is inside the view.
std::uint32_t Le32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t Le16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::uint16_t kPreviousCabinet = 0x0001;
constexpr std::uint16_t kNextCabinet = 0x0002;
constexpr std::uint16_t kReservePresent = 0x0004;
constexpr std::size_t kSignedHeader = 60; // the header with its 20 reserved bytes
constexpr std::size_t kFolderEntry = 8;

// One DER element: its tag and its contents; `rest` is what follows it.
struct Element {
    unsigned char tag = 0;
    std::string_view contents;
    std::string_view rest;
};

// Splits off the element at the front of der. Contents and rest are views into the same buffer:
// callers reach children through contents and the next sibling through rest.
std::optional<Element> Next(std::string_view der)
{
    if (der.size() < 2)
        return std::nullopt;
    Element e;
    e.tag = static_cast<unsigned char>(der[0]);
    if ((e.tag & 0x1F) == 0x1F)
        return std::nullopt; // multi-byte tags do not occur here
    std::size_t length = static_cast<unsigned char>(der[1]);
    std::size_t at = 2;
    // Long form: the low seven bits count the length bytes that follow. 30 82 01 0A (hex) has two
    // of them, so the length is 0x010A = 266 and the contents start at offset 4.
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        // A count of 0 is the indefinite form, which DER does not allow. The size check keeps the
        // loop below inside the view.
        if (bytes == 0 || bytes > 4 || der.size() < 2 + bytes)
            return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = length << 8 | static_cast<unsigned char>(der[2 + i]);
        at += bytes;
    }
    // at is never larger than der.size() here, so the subtraction cannot wrap; adding length to at
    // instead could, where size_t has 32 bits.
    if (length > der.size() - at)
        return std::nullopt;
    e.contents = der.substr(at, length);
    e.rest = der.substr(at + length);
    return e;
}

std::optional<Element> Expect(std::string_view der, unsigned char tag)
{
    auto e = Next(der);
    if (!e || e->tag != tag)
        return std::nullopt;
    return e;
}

// Decodes base-128 numbers in which a set high bit means that more bytes follow: 86 48 (hex) is 6
// * 128 + 72 = 840.
std::optional<std::string> DottedOid(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    std::string text;
    std::uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Checked before the shift, which would otherwise push the top bits out and yield a wrong
        // but plausible number.
        if (value > (UINT64_MAX >> 7))
            return std::nullopt;
        value = value << 7 | (byte & 0x7F);
        if (byte & 0x80) {
            // The last byte still announces another one, so the number is cut off.
            if (i + 1 == bytes.size())
                return std::nullopt;
            continue;
        }
        if (first) {
            // The first number packs two parts as top * 40 + second, with top at most 2: 0x2A = 42
            // gives "1.2", and 0x60 = 96 gives "2.16".
            const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            text = std::to_string(top) + "." + std::to_string(value - top * 40);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    return text;
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kOid = 0x06;

} // namespace

std::optional<CabinetSignatureLayout> ReadCabinetSignature(std::string_view cab)
{
    // The size check comes first: the fixed-offset reads below end at byte 51 and do no checks of
    // their own.
    if (cab.size() < kSignedHeader || cab.substr(0, 4) != "MSCF")
        return std::nullopt;
    const std::uint16_t flags = Le16(cab, 30);
    if (!(flags & kReservePresent) || (flags & (kPreviousCabinet | kNextCabinet)))
        return std::nullopt;
    const std::uint16_t headerReserve = Le16(cab, 36);
    const auto folderReserve = static_cast<unsigned char>(cab[38]);
    // Only this layout puts the folder table at byte 60 with entries of exactly 8 bytes, which the
    // constants and the digested ranges rely on.
    if (headerReserve != 20 || folderReserve != 0)
        return std::nullopt;
    const std::uint32_t signatureAt = Le32(cab, 44);
    const std::uint32_t signatureSize = Le32(cab, 48);
    const std::uint32_t filesAt = Le32(cab, 16);
    const std::size_t folders = Le16(cab, 26);
    // The signature ends the file: nothing may follow it that no digest covers.
    if (signatureSize == 0 || signatureAt < kSignedHeader || signatureAt > cab.size() ||
        signatureSize != cab.size() - signatureAt)
        return std::nullopt;
    // The file table must follow the folder entries without a gap: one folder means 60 + 8 = 68.
    // It must also start no later than the signature.
    if (kSignedHeader + folders * kFolderEntry != filesAt || filesAt > signatureAt)
        return std::nullopt;
    // The layout's signature is a view into cab, so the caller's buffer must outlive it. With a
    // signature at 1000 the last range is 940 bytes long, and 4 + 26 + 4 + 940 = 974 bytes are
    // digested.
    CabinetSignatureLayout layout;
    layout.signature = cab.substr(signatureAt, signatureSize);
    // The signature: 0-3; skipped: 4-7 (reserved), 34-55 (cabinet number, reserve sizes and the
    // signature's place); the rest of the header, the folders and the data up to the signature.
    layout.digested = {{0, 4}, {8, 26}, {56, 4}, {kSignedHeader, signatureAt - kSignedHeader}};
    return layout;
}

std::optional<IndirectDigest> ReadIndirectDigest(std::string_view der)
{
    // The wrapper is optional: without an OCTET STRING in front, der is parsed as it is.
    if (auto wrapped = Expect(der, kOctetString))
        der = wrapped->contents;
    auto content = Expect(der, kSequence);
    if (!content)
        return std::nullopt;
    auto data = Expect(content->contents, kSequence);
    if (!data)
        return std::nullopt;
    // The digest info is the sibling after data, hence rest and not contents; in the same way the
    // digest follows the algorithm below.
    auto digestInfo = Expect(data->rest, kSequence);
    if (!digestInfo)
        return std::nullopt;
    auto algorithm = Expect(digestInfo->contents, kSequence);
    if (!algorithm)
        return std::nullopt;
    auto oid = Expect(algorithm->contents, kOid);
    auto digest = Expect(algorithm->rest, kOctetString);
    if (!oid || !digest || digest->contents.empty())
        return std::nullopt;
    auto dotted = DottedOid(oid->contents);
    if (!dotted)
        return std::nullopt;
    // The digest is copied into a string of its own, so the result does not depend on der staying
    // alive.
    return IndirectDigest{*dotted, std::string(digest->contents)};
}

} // namespace updater
