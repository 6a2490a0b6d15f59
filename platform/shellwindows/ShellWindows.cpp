/*
 * Keeps the list of open browser windows as one small text file per window in a per-user folder. A
 * registered window writes its process id, start time, executable and title there and removes the
 * file when it is destroyed. Listing reads the files back and checks each against /proc, dropping
 * those whose process no longer matches; quitting repeats that check just before the signal, since
 * a process may end after it was listed. Folder and files must pass the same ownership test before
 * they are used.
 */
#include "platform/shellwindows/ShellWindows.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/process/Process.h"

namespace platform::shellwindows {

namespace fs = std::filesystem;

namespace {

// Compared with the file name of the executable, so the browser may be installed in any directory.
constexpr const char* kBrowserProgram = "vantro-browser";

std::string ReadWhole(const std::string& path)
{
    // A file that cannot be opened reads as empty, which Identify takes as a process that is gone.
    // Reading up to the end matters because /proc files report a size of zero.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What /proc tells of a running process; valid is false when it is gone or already ended.
struct ProcessIdentity {
    bool valid = false;
    unsigned long long startTime = 0;
    uid_t uid = static_cast<uid_t>(-1);
    std::string executable;
};

ProcessIdentity Identify(int pid)
{
    ProcessIdentity identity;
    if (pid <= 0)
        return identity;
    const std::string proc = "/proc/" + std::to_string(pid);
    // Fields after the command name, which is in parentheses and may hold anything: state is
    // the 3rd field of the line, start time the 22nd.
    const std::string stat = ReadWhole(proc + "/stat");
    // The last parenthesis is the one that closes the name: in "7 (a) b) S 1" the first would cut
    // inside the name "a) b", while the last leaves "S 1" with the state in front.
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos)
        return identity;
    std::istringstream fields(stat.substr(paren + 1));
    std::string field;
    std::string state;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3)
            state = field;
        if (index == 22)
            identity.startTime = std::strtoull(field.c_str(), nullptr, 10);
    }
    // A zombie keeps its /proc entry until its parent collects it, so the state has to be looked
    // at as well. A start time still at zero means the line ended before field 22.
    if (state.empty() || state == "Z" || state == "X" || identity.startTime == 0)
        return identity;
    // The line reads "Uid:" and then several ids; strtoul skips the tab and stops after the first,
    // which is the real user id.
    std::istringstream status(ReadWhole(proc + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            identity.uid = static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
    std::error_code ec;
    identity.executable = fs::read_symlink(proc + "/exe", ec).string();
    const std::string deleted = " (deleted)"; // the program file was replaced while it runs
    if (identity.executable.ends_with(deleted))
        identity.executable.resize(identity.executable.size() - deleted.size());
    // An unreadable exe link makes the whole identity invalid, so a process whose program cannot
    // be determined never matches an entry.
    identity.valid = !ec && identity.uid != static_cast<uid_t>(-1);
    return identity;
}

// The entry still names the browser process that wrote it, of the list's user.
bool SameBrowser(const WindowEntry& window, uid_t user)
{
    // A reused process id comes with a different start time, which is what tells the new process
    // from the one that registered.
    const ProcessIdentity now = Identify(window.pid);
    return now.valid && now.uid == user && now.startTime == window.startTime && now.executable == window.executable &&
           fs::path(now.executable).filename() == kBrowserProgram;
}

// A folder (or file) that only the user can change: the user's own, no symbolic link, and
// not writable by group or others.
std::string Untrusted(const std::string& path, uid_t user, bool folder)
{
    struct stat st{};
    // lstat judges a symbolic link itself instead of its target. An empty answer means no
    // objection, not that the path exists, so callers still have to cope with a missing one.
    if (lstat(path.c_str(), &st) != 0)
        return {};
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return path + " is not a " + (folder ? "folder" : "file");
    if (st.st_uid != user)
        return path + " does not belong to the user";
    // Mode 0755 passes, 0775 does not: being readable by others is accepted.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return path + " is writable by others";
    return {};
}

// Numbers the windows of this process, so that several of them get separate files such as 812-0
// and 812-1.
std::atomic<int> g_nextWindow{0};

} // namespace

std::string WindowsFolder()
{
    const uid_t user = process::InvokingUser();
    if (const char* dir = std::getenv("VANTRO_WINDOWS_DIR"); dir && *dir)
        return dir;
    if (process::ElevatedForAnotherUser()) {
        // The environment is not the user's: the list in their runtime folder's usual place,
        // else where a browser without one keeps it.
        const std::string runtime = "/run/user/" + std::to_string(user) + "/vantro-windows";
        std::error_code ec;
        return fs::is_directory(runtime, ec) ? runtime : "/tmp/vantro-windows-" + std::to_string(user);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/vantro-windows";
    return "/tmp/vantro-windows-" + std::to_string(user);
}

std::string UntrustedFolderReason()
{
    return Untrusted(WindowsFolder(), process::InvokingUser(), true);
}

CRegisteredWindow::CRegisteredWindow(const std::string& title)
{
    const std::string folder = WindowsFolder();
    // ENOENT means the parent is missing, so it is made first. An existing folder also fails here,
    // with EEXIST, and needs nothing more; the check below decides whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(fs::path(folder).parent_path(), ec);
        mkdir(folder.c_str(), 0700);
    }
    if (const std::string why = Untrusted(folder, getuid(), true); !why.empty()) {
        std::fprintf(stderr, "CRegisteredWindow>> the window is not listed: %s\n", why.c_str());
        return;
    }
    const ProcessIdentity self = Identify(getpid());
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(g_nextWindow++);
    const std::string path = folder + "/" + id;
    const std::string temporary = path + ".new";
    // O_NOFOLLOW makes the open fail if the name is a symbolic link, and mode 0600 lets the file
    // pass the test ListWindows applies to entries.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text =
        std::to_string(getpid()) + "\n" + std::to_string(self.startTime) + "\n" + self.executable + "\n" + title + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    // The rename publishes a complete entry in one step, so a reader never meets a half-written
    // one under its final name.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return;
    }
    // Set only once the file is in place; an empty path tells the destructor there is nothing to
    // remove.
    m_id = id;
    m_path = path;
}

CRegisteredWindow::~CRegisteredWindow()
{
    if (!m_path.empty())
        unlink(m_path.c_str());
}

std::vector<WindowEntry> ListWindows()
{
    std::vector<WindowEntry> windows;
    const std::string folder = WindowsFolder();
    const uid_t user = process::InvokingUser();
    if (!Untrusted(folder, user, true).empty())
        return windows;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Names ending in .new are entries still being written by their constructor.
        if (name.ends_with(".new") || !Untrusted(entry.path().string(), user, false).empty())
            continue;
        std::ifstream in(entry.path());
        WindowEntry window;
        window.id = name;
        std::string pid, start;
        // The order of lines is the one the constructor writes. The first three are required,
        // while a missing title is left empty.
        if (!std::getline(in, pid) || !std::getline(in, start) || !std::getline(in, window.executable))
            continue;
        std::getline(in, window.title);
        window.pid = std::atoi(pid.c_str());
        window.startTime = std::strtoull(start.c_str(), nullptr, 10);
        if (!SameBrowser(window, user)) {
            fs::remove(entry.path(), ec);
            continue;
        }
        windows.push_back(window);
    }
    // Ids compare as text, so 12-10 comes before 12-2.
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return windows;
}

bool QuitWindow(const WindowEntry& window)
{
    const uid_t user = process::InvokingUser();
    // With a process descriptor the identity is checked on the very process that is signalled.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, window.pid, 0));
    // Only a kernel without process descriptors falls back to kill, with the check made just
    // before it. SameBrowser refuses ids of zero or less, which kill would take as process groups.
    if (pidfd < 0)
        return errno == ENOSYS && SameBrowser(window, user) && kill(window.pid, SIGTERM) == 0;
    // The descriptor stays bound to one process, so even if that ends after the check, the signal
    // cannot reach a later owner of the id.
    const bool sent = SameBrowser(window, user) && syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) == 0;
    close(pidfd);
    return sent;
}

} // namespace platform::shellwindows
