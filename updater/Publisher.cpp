/*
 * Decides whether a certificate subject, given as name and value pairs, is the configured
 * publisher, written either as the whole subject or as its only common name.
 */
#include "updater/ArchiveSignature.h"

namespace updater {

bool PublisherMatches(const std::vector<std::pair<std::string, std::string>>& subject, const std::string& publisher)
{
    if (publisher.empty() || subject.empty())
        return false;
    // The whole subject as "/CN=.../O=...": only unambiguous when no value holds a "/".
    std::string whole;
    // A single CN of "A/O=B" would read "/CN=A/O=B", just like CN "A" followed by O "B".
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
    return commonNames.size() == 1 && commonNames[0] == publisher;
}

} // namespace updater
