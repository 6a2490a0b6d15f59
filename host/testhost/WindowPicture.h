// A picture of a real window, as the screen shows it, written as PNG.
#pragma once

#include <windows.h>

#include <string>

namespace testhost {

// Copies the window as it stands on the screen into a 32-bit DIB and encodes it with WIC. Returns an
// error text, or empty on success.
std::wstring WriteWindowPicture(HWND window, const std::wstring& path);

} // namespace testhost
