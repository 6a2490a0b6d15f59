/*
 * Runs Xvfb as a child process and talks to it as an ordinary X client. The constructor starts the
 * server and blocks until it has reported its display number; that name is the state the other
 * calls share. Each capture, pointer query or close request opens its own connection by that name
 * and drops it on return, so no connection outlives a call.
 */
#include "tests/desktop/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace vantro::test {
namespace {

struct DisplayCloser {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<::Display, DisplayCloser>;

// Gives an empty pointer when the server cannot be reached; callers test for that before any other
// Xlib call.
DisplayPtr Open(const std::string& name)
{
    return DisplayPtr(XOpenDisplay(name.c_str()));
}

}  // namespace

CXServer::CXServer(int width, int height)
{
    // Xvfb picks a free display number itself and writes it to the descriptor it is given.
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copy made on descriptor 3
    // stays open across the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, null, 1);
    posix_spawn_file_actions_adddup2(&actions, null, 2);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(null);
    // The parent has to give up its write end, or the read below would never see the end of the
    // pipe if Xvfb died early.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb (is the xvfb package installed?)");
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    // The pipe ended before a digit came. Otherwise a line such as "99" becomes the display ":99".
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    m_display = ":" + number;
}

CXServer::~CXServer()
{
    // The check matters because kill with -1 would signal every process the user may signal.
    // Waiting afterwards reaps the child, and a wait cut short by a signal is repeated.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

platform::Bitmap CaptureScreen(const std::string& name, int x, int y, int width, int height)
{
    platform::Bitmap picture;
    DisplayPtr display = Open(name);
    if (!display) return picture;
    // One missing dimension is enough to select the whole screen, and x and y are then dropped. A
    // given rectangle must lie inside the screen, since XGetImage reports an X error otherwise.
    if (width <= 0 || height <= 0) {
        x = y = 0;
        width = DisplayWidth(display.get(), 0);
        height = DisplayHeight(display.get(), 0);
    }
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture = platform::Bitmap(width, height);
    // The top byte is forced to opaque: a pixel 0x123456 is stored as 0xff123456.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            picture.At(col, row) = 0xff000000u | (static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xffffffu);
    XDestroyImage(image);
    return picture;
}

std::string CXServer::PointerShape() const
{
    DisplayPtr display = Open(m_display);
    if (!display) return {};
    XFixesCursorImage* image = XFixesGetCursorImage(display.get());
    if (!image) return {};
    std::string shape = std::to_string(image->width) + "x" + std::to_string(image->height) + ":";
    // XFixes keeps each 32-bit pixel in an unsigned long, so the mask drops the unused upper half
    // on 64-bit systems. A 2x1 pointer with pixels 0 and 5 gives "2x1:0,5,".
    for (int i = 0; i < image->width * image->height; ++i) shape += std::to_string(image->pixels[i] & 0xffffffffu) + ",";
    XFree(image);
    return shape;
}

bool CXServer::RequestClose(unsigned long window) const
{
    DisplayPtr display = Open(m_display);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. True means
    // only that the request was sent; the caller still has to wait for the window to close.
    bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
    XFlush(display.get());
    return sent;
}

}  // namespace vantro::test
