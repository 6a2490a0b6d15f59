#pragma once

#include "platform/com/Com.h"

namespace vantro {

// The explorer bar's class (CVantroBand): the id under which it is registered and which the
// browser is given to show or hide the bar.
inline constexpr CLSID CLSID_VantroBand = platform::com::MakeGuid("4AB3A2EF-0A18-4191-9E53-5E0434404282");

} // namespace vantro

namespace vantro {

// The browser helper object's class (CVantroHelper) and its dual interface IVantroHelper.
inline constexpr CLSID CLSID_VantroHelper = platform::com::MakeGuid("5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65");
inline constexpr IID IID_IVantroHelper = platform::com::MakeGuid("A83F0D52-6C7E-4B19-9D24-E5B1C0F7A3D8");

} // namespace vantro
