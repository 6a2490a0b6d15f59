// The archive's signature on Windows. WinVerifyTrust alone is not enough everywhere (some
// trust providers accept a cabinet changed after signing, or a signer of no trusted root), so
// besides it: the one signer's signature over the signed content, the cabinet's own digest
// against the signed one, the signer's chain to the configured root, and the publisher.
#include "updater/ArchiveSignature.h"

#include <windows.h>
#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/text/Text.h"
#include "updater/CabinetSignature.h"

namespace updater {

namespace {

SignatureCheck Refused(std::string reason)
{
    return {false, std::move(reason)};
}

// Flag 0 closes without force: certificate contexts still held from the store stay valid until
// they are freed themselves.
struct StoreClose {
    void operator()(HCERTSTORE s) const { ::CertCloseStore(s, 0); }
};
struct MessageClose {
    void operator()(HCRYPTMSG m) const { ::CryptMsgClose(m); }
};
struct CertificateFree {
    void operator()(PCCERT_CONTEXT c) const { ::CertFreeCertificateContext(c); }
};
struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};
struct LocalMemory {
    void operator()(void* p) const { ::LocalFree(p); }
};
using Store = std::unique_ptr<void, StoreClose>;
using Message = std::unique_ptr<void, MessageClose>;
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The system's trust provider. A root it does not know is not its call: the chain is checked
// against the configured root below.
bool TrustProviderAccepts(const std::wstring& path)
{
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // The verify action leaves state data behind, referenced from this same structure. The second
    // call with the close action frees it, so both calls must share data, and the verdict is taken
    // from the first.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // URL retrieval is limited to the local cache, so the check does not wait on the network.
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells the provider that no interactive user is present.
    const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result == ERROR_SUCCESS || result == static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
}

// Asks for the size first, then for the bytes. A failure in either call gives an empty string, so
// the caller cannot tell an absent parameter from an empty one.
std::string MessageParam(HCRYPTMSG message, DWORD type, DWORD index = 0)
{
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, type, index, nullptr, &size))
        return {};
    std::string bytes(size, '\0');
    if (!::CryptMsgGetParam(message, type, index, bytes.data(), &size))
        return {};
    // The second call may write fewer bytes than the first one announced, so the string is cut to
    // the real size.
    bytes.resize(size);
    return bytes;
}

// Maps the digest's object identifier to the CNG algorithm name. Any other algorithm gives null,
// which CheckArchiveSignature turns into a refusal.
const wchar_t* HashAlgorithm(const std::string& oid)
{
    if (oid == "2.16.840.1.101.3.4.2.1")
        return BCRYPT_SHA256_ALGORITHM;
    if (oid == "2.16.840.1.101.3.4.2.2")
        return BCRYPT_SHA384_ALGORITHM;
    if (oid == "2.16.840.1.101.3.4.2.3")
        return BCRYPT_SHA512_ALGORITHM;
    if (oid == "1.3.14.3.2.26")
        return BCRYPT_SHA1_ALGORITHM;
    return nullptr;
}

// The digest of the cabinet's signed bytes with the signature's algorithm; empty on failure.
std::string CabinetDigest(std::string_view cabinet, const CabinetSignatureLayout& layout, const wchar_t* algorithm)
{
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0)))
        return {};
    std::string digest;
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD length = 0;
    ULONG got = 0;
    // The digest's length comes from the provider, for example 32 bytes for SHA-256, so the
    // function needs no table of sizes.
    if (BCRYPT_SUCCESS(::BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                           sizeof length, &got, 0)) &&
        BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
        bool ok = true;
        // The ranges are fed into one hash as a continuous stream, so their order affects the
        // result. Each must lie inside cabinet, since its offset is added to the pointer as it
        // stands. After a failure, the && skips the remaining ranges.
        for (const auto& range : layout.digested)
            ok = ok && BCRYPT_SUCCESS(::BCryptHashData(
                           hash, reinterpret_cast<PUCHAR>(const_cast<char*>(cabinet.data() + range.offset)),
                           static_cast<ULONG>(range.length), 0));
        digest.resize(length);
        if (!ok || !BCRYPT_SUCCESS(::BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), length, 0)))
            digest.clear();
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(provider, 0);
    return digest;
}

// Returns null when the file is empty or unreadable, lacks the PEM header lines, or does not hold
// a certificate.
Certificate LoadRoot(const std::string& caFile)
{
    const std::string pem = ReadFile(platform::NarrowToWide(caFile));
    DWORD size = 0;
    if (pem.empty() || !::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                               nullptr, &size, nullptr, nullptr))
        return nullptr;
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
        return nullptr;
    // The context keeps its own copy of the encoded bytes, so der may go out of scope.
    return Certificate(::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size));
}

// Compares the complete encoding, so another certificate with the same subject or even the same
// key does not count as equal. Testing the length first keeps memcmp within both buffers.
bool SameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b)
{
    return a->cbCertEncoded == b->cbCertEncoded &&
           std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// The signer's chain, built with the signature's certificates and the configured root, ends
// at that root, is valid now and for code signing. Whether the system trusts the root does not
// matter; revocation is not looked up.
bool ChainsToRoot(PCCERT_CONTEXT signer, HCERTSTORE signatureCertificates, PCCERT_CONTEXT root)
{
    // The collection lets the chain builder search the signature's certificates and the configured
    // root together. The root is added because the signature need not carry it. Being in this
    // collection does not make a certificate trusted.
    Store extra(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    Store rootStore(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!extra || !rootStore || !::CertAddCertificateContextToStore(rootStore.get(), root, CERT_STORE_ADD_ALWAYS, nullptr) ||
        !::CertAddStoreToCollection(extra.get(), signatureCertificates, 0, 0) ||
        !::CertAddStoreToCollection(extra.get(), rootStore.get(), 0, 0))
        return false;
    // The usage list takes non-const strings, hence the local array instead of the literal. It
    // must outlive the call that builds the chain.
    char codeSigning[] = szOID_PKIX_KP_CODE_SIGNING;
    LPSTR usages[] = {codeSigning};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // Success here only means that a chain was built, not that it is valid; the status bits tested
    // below decide that. The null time argument means the current time.
    if (!::CertGetCertificateChain(nullptr, signer, nullptr, extra.get(), &para, 0, nullptr, &built) || !built)
        return false;
    Chain chain(built);
    // Keeps rgpChain[0] and the later index cElement - 1 within bounds.
    if (chain->cChain < 1 || chain->rgpChain[0]->cElement < 1)
        return false;
    const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
    // These bits are masked out and any other error refuses. An untrusted root alone leaves 0 and
    // passes; together with an expired certificate, the CERT_TRUST_IS_NOT_TIME_VALID bit remains
    // and the chain is refused. A missing code signing usage shows up as an error bit too.
    const DWORD tolerated = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                            CERT_TRUST_IS_OFFLINE_REVOCATION;
    if (simple.TrustStatus.dwErrorStatus & ~tolerated)
        return false;
    // Element 0 is the signer and the last one is the top of the chain. The top must equal the
    // configured certificate and be self-signed, so configuring an intermediate certificate does
    // not work.
    const PCCERT_CONTEXT top = simple.rgpElement[simple.cElement - 1]->pCertContext;
    return SameCertificate(top, root) && (simple.rgpElement[simple.cElement - 1]->TrustStatus.dwInfoStatus &
                                          CERT_TRUST_IS_SELF_SIGNED);
}

std::string ShortName(const char* oid)
{
    static const std::pair<const char*, const char*> names[] = {
        {"2.5.4.3", "CN"}, {"2.5.4.6", "C"},  {"2.5.4.7", "L"},  {"2.5.4.8", "ST"},
        {"2.5.4.10", "O"}, {"2.5.4.11", "OU"}, {"1.2.840.113549.1.9.1", "emailAddress"},
    };
    for (const auto& [id, name] : names)
        if (std::strcmp(oid, id) == 0)
            return name;
    return "?";
}

// Lists the subject's attributes in the certificate's order. If the name cannot be decoded the
// list is empty, which PublisherMatches refuses.
std::vector<std::pair<std::string, std::string>> SubjectEntries(PCCERT_CONTEXT certificate)
{
    std::vector<std::pair<std::string, std::string>> entries;
    CERT_NAME_INFO* name = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, certificate->pCertInfo->Subject.pbData,
                               certificate->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &name, &size))
        return entries;
    // CRYPT_DECODE_ALLOC_FLAG makes the system allocate the structure, to be released with
    // LocalFree. The names and values read in the loops belong to it, so owned must live until
    // they are done.
    std::unique_ptr<CERT_NAME_INFO, LocalMemory> owned(name);
    for (DWORD r = 0; r < name->cRDN; ++r) {
        // One relative name can hold several attributes; each becomes an entry of its own.
        for (DWORD a = 0; a < name->rgRDN[r].cRDNAttr; ++a) {
            CERT_RDN_ATTR& attribute = name->rgRDN[r].rgRDNAttr[a];
            // The returned length includes the terminating null: "Vantro" gives 7, and the
            // pop_back below brings the string down to 6 characters.
            const DWORD length = ::CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, nullptr, 0);
            std::wstring value(length, L'\0');
            ::CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, value.data(), length);
            if (!value.empty())
                value.pop_back(); // the terminating null
            entries.emplace_back(ShortName(attribute.pszObjId), platform::WideToNarrow(value));
        }
    }
    return entries;
}

} // namespace

// The order matters: the message's signature is verified before its signed digest is relied on,
// and the digest ties the message to this archive. Only then do the root and the publisher decide
// whether this signer is acceptable.
SignatureCheck CheckArchiveSignature(const std::string& archive, const std::string& caFile, const std::string& publisher)
{
    const std::wstring path = platform::NarrowToWide(archive);
    const std::string cabinet = ReadFile(path);
    const auto layout = ReadCabinetSignature(cabinet);
    if (!layout)
        return Refused("the archive carries no signature");
    if (!TrustProviderAccepts(path))
        return Refused("the system's trust provider refuses the signature");

    // The blob points at the layout's bytes without copying them; the cast is there only because
    // the structure's field is not const.
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(layout->signature.size()),
                         reinterpret_cast<BYTE*>(const_cast<char*>(layout->signature.data()))};
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMessage = nullptr;
    // The flags admit nothing but a binary PKCS#7 signed message. The returned store holds the
    // certificates embedded in it, used below to find the signer and to build its chain.
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &rawStore, &rawMessage, nullptr))
        return Refused("the signature cannot be read");
    Store store(rawStore);
    Message message(rawMessage);

    // Later calls address signer 0, so a count of exactly one ensures that no other signer is
    // passed over.
    DWORD signers = 0;
    DWORD size = sizeof signers;
    if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_COUNT_PARAM, 0, &signers, &size) || signers != 1)
        return Refused("the primary signature does not have exactly one signer");
    // The returned CERT_INFO identifies the signer by issuer and serial number and points into its
    // own buffer, so signerInfo must stay alive and unmoved until the lookup is done.
    const std::string signerInfo = MessageParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM);
    if (signerInfo.empty())
        return Refused("the signer's certificate is missing");
    Certificate signer(::CertGetSubjectCertificateFromStore(
        store.get(), kEncoding, reinterpret_cast<PCERT_INFO>(const_cast<char*>(signerInfo.data()))));
    if (!signer)
        return Refused("the signer's certificate is missing");
    // Verifies with the public key of the certificate just found, which proves that its key signed
    // this message.
    if (!::CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo))
        return Refused("the signer's signature does not verify");

    // The parameter's bytes include a terminating null. Going through c_str() drops it; otherwise
    // the comparison would fail on length.
    const std::string contentType = MessageParam(message.get(), CMSG_INNER_CONTENT_TYPE_PARAM);
    if (std::string(contentType.c_str()) != SPC_INDIRECT_DATA_OBJID)
        return Refused("the signature is not a code signature");
    const auto signedDigest = ReadIndirectDigest(MessageParam(message.get(), CMSG_CONTENT_PARAM));
    // An unreadable digest and an unsupported algorithm both end up as null here and share one
    // refusal.
    const wchar_t* algorithm = signedDigest ? HashAlgorithm(signedDigest->algorithm) : nullptr;
    if (!algorithm)
        return Refused("the signed digest cannot be read");
    // Both sides are raw bytes, not hex text. A changed byte within the digested ranges gives a
    // different digest and ends here.
    if (CabinetDigest(cabinet, *layout, algorithm) != signedDigest->digest)
        return Refused("the archive was changed after it was signed");

    const Certificate root = LoadRoot(caFile);
    if (!root)
        return Refused("the trusted root cannot be read");
    if (!ChainsToRoot(signer.get(), store.get(), root.get()))
        return Refused("the signer does not chain to the trusted root");
    if (!PublisherMatches(SubjectEntries(signer.get()), publisher))
        return Refused("the signer is not the expected publisher");
    return {true, {}};
}

} // namespace updater
