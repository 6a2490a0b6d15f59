#pragma once

#include <string>
#include <vector>

namespace platform::shellwindows {

// The user's open browser windows, as the shell lists them. Every browser window registers
// itself for as long as it is open; another program can list them and ask each to quit. A
// window is asked to quit with SIGTERM to the process that owns it.
//
// The list is a folder (VANTRO_WINDOWS_DIR, else $XDG_RUNTIME_DIR/vantro-windows, else
// /tmp/vantro-windows-UID) holding one file per window; entries of processes that no longer
// run are ignored and cleaned up.

struct WindowEntry {
    std::string id;     // the entry's file name
    int pid = 0;        // the owning process
    std::string title;  // what the window showed when it registered
};

std::string WindowsFolder();

// Registers a window of this process for as long as the object lives.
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

// Asks the window to quit; false when its process is gone.
bool QuitWindow(const WindowEntry& window);

} // namespace platform::shellwindows
