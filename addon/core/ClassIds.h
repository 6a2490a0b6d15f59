#pragma once

#include "platform/com/Com.h"

namespace vantro {

// The explorer bar's class (CVantroBand): the id under which it is registered and which the
// browser is given to show or hide the bar.
inline constexpr CLSID CLSID_VantroBand = platform::com::MakeGuid("4AB3A2EF-0A18-4191-9E53-5E0434404282");

} // namespace vantro
