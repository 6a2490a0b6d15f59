#pragma once
// The add-on's settings: values of the key Software\Vantro below the settings root (the
// current user's registry, or in protected mode the writable key the browser offers). Every
// accessor goes to the registry on its own (one open, one query or set, one close), takes no
// lock and is safe on any thread; failures are silent (getters give the default, setters
// leave the value as it was).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace vantro {

// "Software\Vantro".
extern const wchar_t* const kSettingsKey;

// Last attachment to a browser, 32-bit seconds since 1970 (default 0).
std::uint32_t GetLastUpdate();
void SetLastUpdate(std::uint32_t time);

// Last completed catalogue download, same unit (default 0: a refresh is due).
std::uint32_t GetLastDownload();
void SetLastDownload(std::uint32_t time);

// Written as 1 (refresh running or failed) or 0; never read.
void SetStatusDisabled(bool disabled);

// Flags: true when missing, not a REG_DWORD, or exactly 1; any other number is false.
bool GetFirstStart();
void SetFirstStart(bool value);
bool GetShowDemo();
void SetShowDemo(bool value);

// How deals are shown (default 3); any stored REG_DWORD number is returned unchanged.
std::int32_t GetToastMethod();

// Strings of at most 255 characters (longer, malformed or of another type: empty).
std::wstring GetPartnerId();
void SetPartnerId(std::wstring_view partnerId);
std::wstring GetCHash();

// The root that Software\Vantro is below, obtained anew for every access. Not
// HKEY_CURRENT_USER means the protected-mode writable key, which the caller closes.
platform::HKEY GetSettingsRoot();

}  // namespace vantro
