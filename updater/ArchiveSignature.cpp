/*
 * Accepts or refuses an update archive by running the osslsigncode tool and then inspecting the
 * signature it extracts with OpenSSL. CheckArchiveSignature has the tool verify the primary
 * signature first, then passes the extracted bytes to CheckPrimarySigner, which settles who
 * signed. PublisherMatches makes the final decision there by comparing text only. The first check
 * that fails ends the work, and its reason is returned.
 */
#include "updater/ArchiveSignature.h"

#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/process/Process.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct SignersFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); } // the certificates belong to the PKCS7
};

SignatureCheck Refused(std::string reason)
{
    return {false, std::move(reason)};
}

// Entries keep the certificate's order, which the whole-subject form in PublisherMatches depends
// on. An attribute unknown to OpenSSL is named "?", and a value that cannot be converted stays in
// the list as an empty string.
std::vector<std::pair<std::string, std::string>> SubjectEntries(X509* certificate)
{
    std::vector<std::pair<std::string, std::string>> entries;
    const X509_NAME* name = X509_get_subject_name(certificate);
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        const char* shortName = nid == NID_undef ? "?" : OBJ_nid2sn(nid);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        entries.emplace_back(shortName, length >= 0 ? std::string(reinterpret_cast<char*>(utf8), length) : "");
        OPENSSL_free(utf8);
    }
    return entries;
}

} // namespace

// Checks the signer's identity only: neither the signature value nor the archive's digest is
// verified here, so a caller must have done that before.
SignatureCheck CheckPrimarySigner(std::string_view der, const std::string& caFile, const std::string& publisher)
{
    // d2i_PKCS7 advances the pointer it is given, so it gets a separate cursor.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS7, Pkcs7Free> signature(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    // The type test must come before signature->d.sign is used below, because d is a union and
    // that member is valid only for signed data.
    if (!signature || !PKCS7_type_is_signed(signature.get()))
        return Refused("the signature cannot be read");
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(signature.get());
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) != 1)
        return Refused("the primary signature does not have exactly one signer");
    // With no extra certificates passed, the signer's certificate has to be embedded in the
    // signature itself.
    std::unique_ptr<STACK_OF(X509), SignersFree> signers(PKCS7_get0_signers(signature.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return Refused("the signer's certificate is missing");
    X509* signer = sk_X509_value(signers.get(), 0);

    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> context(X509_STORE_CTX_new());
    // The new store starts empty and receives only caFile, so the system's own roots do not count.
    if (!store || !context || X509_STORE_load_file(store.get(), caFile.c_str()) != 1)
        return Refused("the trusted root cannot be read");
    // The embedded certificates are passed as untrusted: they can serve as intermediates but
    // cannot end the chain.
    if (X509_STORE_CTX_init(context.get(), store.get(), signer, signature->d.sign->cert) != 1 ||
        X509_verify_cert(context.get()) != 1)
        return Refused("the signer does not chain to the trusted root");
    // OpenSSL returns UINT32_MAX when the certificate has no extended key usage extension. Such a
    // certificate passes; one that lists usages must include code signing.
    const uint32_t usage = X509_get_extended_key_usage(signer);
    if (usage != UINT32_MAX && !(usage & XKU_CODE_SIGN))
        return Refused("the signer's certificate is not for code signing");
    if (!PublisherMatches(SubjectEntries(signer), publisher))
        return Refused("the signer is not the expected publisher");
    return {true, {}};
}

bool PublisherMatches(const std::vector<std::pair<std::string, std::string>>& subject, const std::string& publisher)
{
    // An empty publisher matches nothing, not even a certificate whose common name is empty.
    if (publisher.empty() || subject.empty())
        return false;
    // The whole subject as "/CN=.../O=...": only unambiguous when no value holds a "/".
    std::string whole;
    // For example, CN "A" with O "B" gives "/CN=A/O=B", but so would the single CN "A/O=B". The
    // flag rules out the whole-subject comparison in such a case.
    bool slashInValue = false;
    std::vector<std::string> commonNames;
    for (const auto& [name, value] : subject) {
        whole += "/" + name + "=" + value;
        slashInValue = slashInValue || value.find('/') != std::string::npos;
        if (name == "CN")
            commonNames.push_back(value);
    }
    if (!slashInValue && whole == publisher)
        return true;
    // With two or more common names none is preferred, so only the whole-subject form above can
    // match.
    return commonNames.size() == 1 && commonNames[0] == publisher;
}

SignatureCheck CheckArchiveSignature(const std::string& archive, const std::string& caFile, const std::string& publisher)
{
    const std::string tool = platform::process::FindOnPath("osslsigncode");
    if (tool.empty())
        return Refused("osslsigncode is not installed");
    // Only the primary signature is verified (its digest over the archive, its chain);
    // a nested signature can neither help nor hurt.
    auto verified = platform::process::RunAndCapture(
        {tool, "verify", "-in", archive, "-CAfile", caFile, "-TSA-CAfile", caFile, "-index", "0"}, 120);
    // A zero exit code is not enough: the output must also show that the signature at index 0 was
    // the one examined.
    if (verified.exitCode != 0 || verified.output.find("Signature Index: 0") == std::string::npos)
        return Refused("the primary signature does not verify");
    const std::string signatureFile = archive + ".signature";
    auto extracted =
        platform::process::RunAndCapture({tool, "extract-signature", "-in", archive, "-out", signatureFile}, 120);
    // If the file is missing, the stream yields an empty string, which CheckPrimarySigner refuses
    // as unreadable.
    std::ifstream in(signatureFile, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SignatureCheck check = extracted.exitCode == 0 ? CheckPrimarySigner(der, caFile, publisher)
                                                   : Refused("the signature cannot be extracted");
    std::error_code ec;
    // The error_code overload does not throw, so a failed removal leaves the verdict as it is.
    fs::remove(signatureFile, ec);
    return check;
}

} // namespace updater
