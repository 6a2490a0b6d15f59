#pragma once
// Whether an update archive may be installed: its primary code signature must verify over the
// archive's contents, its signer must chain to the deployment's trusted root and be the
// deployment's publisher. Nested (secondary) signatures count for nothing.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace updater {

struct SignatureCheck {
    bool trusted = false;
    std::string reason; // why not, for the console; empty when trusted
};

// caFile: the root certificate (PEM) the signer must chain to; publisher: the signer's whole
// subject ("/CN=.../O=...") or its one common name.
SignatureCheck CheckArchiveSignature(const std::string& archive, const std::string& caFile, const std::string& publisher);

#ifndef _WIN32
// The one signer of a primary signature (PKCS#7 SignedData in DER, as osslsigncode extracts
// it): it chains to the root of caFile, may sign code and is the publisher. (On Windows the
// system's crypto functions do this inside CheckArchiveSignature.)
SignatureCheck CheckPrimarySigner(std::string_view der, const std::string& caFile, const std::string& publisher);
#endif

// The publisher rule on a certificate subject, given as its entries in order (short name and
// value, e.g. {"CN", "Vantro"}).
bool PublisherMatches(const std::vector<std::pair<std::string, std::string>>& subject, const std::string& publisher);

} // namespace updater
