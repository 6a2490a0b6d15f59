/*
 * Fills a window's client area between BeginPaint and EndPaint; without that pair the window would
 * keep asking for painting.
 */
#include "host/ButtonFace.h"

#include "platform/window/Gdi.h"

namespace host {

LRESULT PaintButtonFace(HWND hwnd)
{
    platform::PAINTSTRUCT ps;
    HDC dc = platform::BeginPaint(hwnd, &ps);
    RECT client;
    platform::GetClientRect(hwnd, &client);
    platform::FillRect(dc, &client, platform::GetSysColorBrush(platform::COLOR_BTNFACE));
    platform::EndPaint(hwnd, &ps);
    return 0;
}

}  // namespace host
