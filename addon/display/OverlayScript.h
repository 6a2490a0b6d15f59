#pragma once

#include <string>

namespace vantro {

// The overlay's page script as inserted at the end of the body: a line break element and one
// deferred script element. It defines dragobject (dragging by the element of class "drag"),
// onExpandClick, mouseLeaves, contains, lastfocusedinfo, vx_showProductInfo and
// onProductMouseOut, and ends with dragobject.initialize().
std::wstring BuildOverlayScript();

} // namespace vantro
