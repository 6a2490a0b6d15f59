// The signed parts of a cabinet, read as the Windows Updater reads them, on cabinets that
// osslsigncode signed: the digest over the bytes they name is the one the signature holds, and
// any change to the signed bytes, the signature's place or what follows it shows.
#include "updater/CabinetSignature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>

#include <fstream>
#include <iterator>

#include "tests/support/TempDir.h"
#include "tests/updater/SignedCabinets.h"

namespace {

using namespace vantro::test;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The signed content (the indirect data) of a PKCS#7 signature, DER.
std::string SignedContent(std::string_view der)
{
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size()));
    std::string content;
    if (p7 && PKCS7_type_is_signed(p7) && p7->d.sign->contents->d.other) {
        unsigned char* out = nullptr;
        const int length = i2d_ASN1_TYPE(p7->d.sign->contents->d.other, &out);
        if (length > 0)
            content.assign(reinterpret_cast<char*>(out), static_cast<size_t>(length));
        OPENSSL_free(out);
    }
    PKCS7_free(p7);
    return content;
}

std::string Sha256(std::string_view cabinet, const updater::CabinetSignatureLayout& layout)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (const auto& range : layout.digested)
        EVP_DigestUpdate(context, cabinet.data() + range.offset, range.length);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return {reinterpret_cast<char*>(digest), length};
}

TEST(CabinetSignature, TheSignedDigestIsTheDigestOfTheNamedBytes)
{
    const CSigningKit* kit = SharedSigningKit();
    ASSERT_NE(kit, nullptr);
    TempDir dir("cabinet-signature");
    MakeCabinet(dir / "plain.cab", {{"payload.txt", "new module"}, {"update.inf", kUpdateInf}});
    ASSERT_TRUE(kit->Sign(dir / "plain.cab", dir / "signed.cab", CSigningKit::Signer::Publisher));
    const std::string cabinet = ReadAll(dir / "signed.cab");

    const auto layout = updater::ReadCabinetSignature(cabinet);
    ASSERT_TRUE(layout);
    const auto digest = updater::ReadIndirectDigest(SignedContent(layout->signature));
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->algorithm, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(Sha256(cabinet, *layout), digest->digest);

    // A byte anywhere in the signed parts (header, folders, data) changes the digest.
    const size_t signatureAt = static_cast<size_t>(layout->signature.data() - cabinet.data());
    for (const size_t at : {size_t{2}, size_t{9}, size_t{30}, size_t{57}, size_t{60}, signatureAt / 2, signatureAt - 1}) {
        std::string changed = cabinet;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        const auto changedLayout = updater::ReadCabinetSignature(changed);
        if (changedLayout) {
            EXPECT_NE(Sha256(changed, *changedLayout), digest->digest) << "byte " << at;
        }
    }

    // Not a signed single cabinet: nothing to check against.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"unsigned", ReadAll(dir / "plain.cab")},
        {"a byte after the signature", cabinet + '\0'},
        {"cut inside the signature", cabinet.substr(0, cabinet.size() - 1)},
        {"cut inside the header", cabinet.substr(0, 50)},
        {"empty", ""},
        {"another signature", "MSCF" + cabinet.substr(4, 26) + std::string(1, '\x07') + cabinet.substr(31)},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(updater::ReadCabinetSignature(r.bytes)) << r.what;
}

TEST(CabinetSignature, IndirectDigestsOfOtherShapesAreRefused)
{
    const struct {
        const char* what;
        std::string der;
    } cases[] = {
        {"empty", ""},
        {"a bare octet string", std::string("\x04\x02\x01\x02", 4)},
        {"a sequence with one part", std::string("\x30\x02\x30\x00", 4)},
        {"a length past the end", std::string("\x30\x7F\x30\x00", 4)},
        {"a long length of five bytes", std::string("\x30\x85\x00\x00\x00\x00\x04", 7)},
        {"no digest", std::string("\x30\x0B\x30\x00\x30\x07\x30\x05\x06\x03\x2B\x0E\x03", 13)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(updater::ReadIndirectDigest(c.der)) << c.what;
    // The smallest accepted shape, plain and wrapped in an octet string.
    const std::string minimal("\x30\x0E\x30\x00\x30\x0A\x30\x05\x06\x03\x2B\x0E\x03\x04\x01\xAB", 16);
    for (const std::string& der : {minimal, std::string("\x04\x10", 2) + minimal}) {
        const auto digest = updater::ReadIndirectDigest(der);
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->algorithm, "1.3.14.3");
        EXPECT_EQ(digest->digest, "\xAB");
    }
}

} // namespace
