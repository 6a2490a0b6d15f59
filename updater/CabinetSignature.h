#pragma once
// The parts of a signed cabinet that its code signature is about: where the signature lies
// and which bytes its digest covers, and the digest that the signature holds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct CabinetSignatureLayout {
    std::string_view signature; // the PKCS#7 SignedData, DER
    struct Range {
        std::size_t offset, length;
    };
    std::vector<Range> digested; // the bytes the digest is taken over, in order
};

// Nothing when the archive is no single signed cabinet (no signature area in its header, a
// signature that does not end the file, continuation cabinets, or folders with reserved bytes).
std::optional<CabinetSignatureLayout> ReadCabinetSignature(std::string_view cabinet);

struct IndirectDigest {
    std::string algorithm; // the digest algorithm's object identifier, dotted ("2.16.840.1.101.3.4.2.1")
    std::string digest;    // its bytes
};

// The digest of a signed indirect-data content (SEQUENCE { data, DigestInfo }), DER, also when
// wrapped in an OCTET STRING. Nothing when it is not one.
std::optional<IndirectDigest> ReadIndirectDigest(std::string_view der);

} // namespace updater
