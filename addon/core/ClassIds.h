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

namespace vantro {

// The module's application id, the type library and the band's dual interface.
inline constexpr GUID APPID_Vantro = platform::com::MakeGuid("B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3");
inline constexpr GUID LIBID_VantroLib = platform::com::MakeGuid("C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71");
inline constexpr IID IID_IVantroBand = platform::com::MakeGuid("D94B1C36-7E28-4F5A-B3C1-6A0E2F8D4B95");

// The component category of horizontal explorer bars.
inline constexpr GUID CATID_CommBand = platform::com::MakeGuid("00021494-0000-0000-C000-000000000046");

} // namespace vantro
