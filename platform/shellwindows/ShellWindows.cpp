#include "platform/shellwindows/ShellWindows.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform::shellwindows {

namespace fs = std::filesystem;

namespace {

// A process that has ended but was not yet reaped by its parent counts as gone.
bool ProcessAlive(int pid)
{
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM))
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

std::atomic<int> g_nextWindow{0};

} // namespace

std::string WindowsFolder()
{
    if (const char* dir = std::getenv("VANTRO_WINDOWS_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/vantro-windows";
    return "/tmp/vantro-windows-" + std::to_string(getuid());
}

CRegisteredWindow::CRegisteredWindow(const std::string& title)
{
    std::error_code ec;
    fs::path folder = WindowsFolder();
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    m_id = std::to_string(getpid()) + "-" + std::to_string(g_nextWindow++);
    m_path = (folder / m_id).string();
    std::string temporary = m_path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << getpid() << "\n" << title << "\n";
    }
    fs::rename(temporary, m_path, ec);
}

CRegisteredWindow::~CRegisteredWindow()
{
    std::error_code ec;
    fs::remove(m_path, ec);
}

std::vector<WindowEntry> ListWindows()
{
    std::vector<WindowEntry> windows;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(WindowsFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || name.ends_with(".new"))
            continue;
        std::ifstream in(entry.path());
        WindowEntry window;
        window.id = name;
        if (!(in >> window.pid))
            continue;
        in.ignore(1);
        std::getline(in, window.title);
        if (!ProcessAlive(window.pid)) {
            fs::remove(entry.path(), ec);
            continue;
        }
        windows.push_back(window);
    }
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return windows;
}

bool QuitWindow(const WindowEntry& window)
{
    return ProcessAlive(window.pid) && kill(window.pid, SIGTERM) == 0;
}

} // namespace platform::shellwindows
