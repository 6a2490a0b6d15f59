#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::shellwindows {

// The user's open browser windows, as the shell lists them. Every browser window registers
// itself for as long as it is open; another program can list them and ask each to quit. A
// window is asked to quit with SIGTERM to the process that owns it.
//
// The list is a folder (VANTRO_WINDOWS_DIR, else $XDG_RUNTIME_DIR/vantro-windows, else
// /tmp/vantro-windows-UID) holding one file per window. A program elevated through pkexec
// reads the list of the user who asked for it (PKEXEC_UID). The folder must be the user's own
// and writable by nobody else, or it is not read at all. An entry names its process by id,
// start time and executable; only a live "vantro-browser" of the list's user that matches all
// three counts as a window, so an id that another program took over is never signalled.
// Entries that no longer match are cleaned up.

struct WindowEntry {
    std::string id;                  // the entry's file name
    int pid = 0;                     // the owning process
    unsigned long long startTime = 0; // its start time, in clock ticks since boot
    std::string executable;          // its program file
    std::string title;               // what the window showed when it registered
};

// The folder of the list of the user whose windows this process sees.
std::string WindowsFolder();

// Empty when the list's folder may be read (or does not exist); otherwise why not.
std::string UntrustedFolderReason();

// Registers a window of this process for as long as the object lives. A folder that is not
// this user's own is not written to (Id() is then empty).
class CRegisteredWindow {
public:
    explicit CRegisteredWindow(const std::string& title);
    ~CRegisteredWindow();
    CRegisteredWindow(const CRegisteredWindow&) = delete;
    CRegisteredWindow& operator=(const CRegisteredWindow&) = delete;
    const std::string& Id() const { return m_id; }

private:
    std::string m_id;
    std::string m_path;
};

// The open windows, in a stable order (by entry name).
std::vector<WindowEntry> ListWindows();

// Asks the window to quit; false when its process is gone or is no longer the browser that
// registered the entry.
bool QuitWindow(const WindowEntry& window);

} // namespace platform::shellwindows
