// Basic types of the COM-like core, spelled as the platform spells them.
//
// Where things live: every basic type, every HRESULT code and every interface of the core is
// declared in the GLOBAL namespace, as on the platform, so that the add-on, the browser host
// and every stand-in share one spelling (HRESULT, GUID, IUnknown, VARIANT, HWND, ...).
// Implementation helpers that the platform does not have (CDispatchSink, CConnectionPoint,
// the object root) live in namespace platform::com; a few ATL-shaped helpers keep their ATL
// names (CComPtr, CComQIPtr, CComVariant, AtlAdvise, AtlUnadvise) in the global namespace.
//
// The window handle types are repeated here exactly as platform/window/WinTypes.h spells
// them, so either header may come first.
//
// Strings: the platform's interfaces pass text as BSTR (Bstr.h); values of dispatch calls
// are VARIANTs (Variant.h), both with the platform's layout and rules.
//
// On Windows the basic types and the HRESULT codes are those of <windows.h>; this header
// adds only what <windows.h> leaves to other headers. Likewise every type and interface the
// platform declares (GUID, IUnknown, BSTR, VARIANT, IDispatch, connection points, sites, the
// browser's) comes on Windows from the platform's own header, which each header here names;
// its declarations here are the Linux side.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>

// An HRESULT from its bits as written in the platform's documentation (0x8000....).
inline constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

#include <oaidl.h>  // DISPID

// <olectl.h>
#ifndef CONNECT_E_NOCONNECTION
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
#endif
#else
typedef std::int32_t HRESULT;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint16_t WORD;
typedef std::int16_t SHORT;
typedef unsigned int UINT;
typedef int INT;
typedef int BOOL;
typedef LONG DISPID;
typedef DWORD LCID;

struct HWND__;
typedef HWND__* HWND;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);

// A Win32 error code as an HRESULT (facility 7), as HRESULT_FROM_WIN32 does.
inline constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t error)
{
    return error == 0 ? S_OK : MakeHResult((error & 0xFFFFu) | 0x80070000u);
}
#endif
