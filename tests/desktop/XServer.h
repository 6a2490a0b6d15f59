// A private X server for tests of real windows: Debian's Xvfb on a display number of its own,
// pictures of its screen, and a window manager's close request.
#pragma once

#include "platform/window/Gdi.h"

#include <string>
#include <sys/types.h>

namespace vantro::test {

// The screen of an X display as it shows it (XGetImage of the root window), or a rectangle of
// it when width and height are given; empty when the display cannot be opened.
platform::Bitmap CaptureScreen(const std::string& display, int x = 0, int y = 0, int width = 0, int height = 0);

class CXServer {
public:
    // Starts Xvfb with one screen of the size (24-bit colour) and waits until it takes clients.
    CXServer(int width, int height);
    ~CXServer();
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;

    const std::string& Display() const { return m_display; }  // ":N"

    platform::Bitmap Capture(int x = 0, int y = 0, int width = 0, int height = 0) const
    {
        return CaptureScreen(m_display, x, y, width, height);
    }
    // The picture of the mouse pointer as the server shows it now (XFixes): its size and
    // pixels, to tell shapes apart; empty when it cannot be read.
    std::string PointerShape() const;
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    bool RequestClose(unsigned long window) const;

private:
    std::string m_display;
    pid_t m_pid = -1;
};

}  // namespace vantro::test
