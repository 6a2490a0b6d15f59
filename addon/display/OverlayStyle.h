#pragma once

#include <string>
#include <string_view>

namespace vantro {

// The overlay's style sheet: 43 rules, one a line. The quirks variant is for documents in
// "BackCompat" mode; the standards variant differs in six rules (narrower offers area and
// popup columns, no font size on cells, no padding below the popup, an upright popup title).
// Every picture is addressed as res://<moduleName>/<resource>.
std::wstring BuildOverlayStyleSheet(bool quirks, std::wstring_view moduleName);

} // namespace vantro
