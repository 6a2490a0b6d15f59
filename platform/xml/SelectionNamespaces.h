// The prefix declarations of the XPath selections, "xmlns:a='uri' xmlns:b=\"uri\"", as the
// XML document's selection-namespaces property takes them. Internal to platform/xml.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::xml::detail {

using NamespaceList = std::vector<std::pair<std::string, std::string>>;  // prefix, URI

// The declared prefixes in order; a default namespace (xmlns='uri') has no meaning in XPath 1.0
// and is accepted and left out. nullopt when the text is not such a list.
std::optional<NamespaceList> ParseSelectionNamespaces(std::string_view text);

} // namespace platform::xml::detail
