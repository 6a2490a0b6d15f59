/*
 * Starts child processes through posix_spawn and works out which user is behind an elevated run.
 * Both StartDetached and RunAndCapture go through Spawn: the first returns at once and leaves the
 * reaping to a background thread, the second reads the output through a pipe until it ends or the
 * deadline passes. StartElevated only puts pkexec in front of the arguments and hands over to
 * StartDetached.
 */
#include "platform/process/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/text/Text.h"

extern char** environ;

namespace platform::process {

namespace {

// The pointers borrow the strings' storage, so argv must stay alive and unchanged while they are
// used. The closing null marks the end of the list for the new program.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const auto& a : argv)
        pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions,
          posix_spawnattr_t* attributes = nullptr)
{
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    auto pointers = ArgvPointers(argv);
    pid_t pid = -1;
    // posix_spawn returns its error code instead of setting errno, so it is copied there for
    // callers. The program path is used as given, without a PATH search.
    if (const int error = posix_spawn(&pid, argv[0].c_str(), actions, attributes, pointers.data(), environ)) {
        errno = error;
        return -1;
    }
    return pid;
}

} // namespace

int StartDetached(const std::vector<std::string>& argv, const StartOptions& options)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    int output = -1;
    if (!options.outputFile.empty()) {
        // Close-on-exec keeps this descriptor itself out of the child, which gets only the copies
        // made on 1 and 2. Appending preserves what earlier runs wrote.
        output = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (output < 0) {
            const int error = errno;
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            errno = error;
            return -1;
        }
        // Only a start with an output file detaches standard input; without one the child inherits
        // all three streams.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    const int pid = Spawn(argv, &actions, &attributes);
    // Saved now because the cleanup below may overwrite errno before the caller reads it.
    const int error = errno;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (output >= 0)
        close(output);
    // Someone must wait for the child or it stays a zombie after it exits; the thread does so
    // without holding up the caller.
    if (pid > 0)
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    errno = error;
    return pid;
}

std::vector<std::wstring> ProgramArguments(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(NarrowToWide(argv[i]));
    return arguments;
}

std::string FindOnPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry traditionally means the current directory, which is not searched
        // here.
        if (folder.empty())
            continue;
        std::string candidate = folder + "/" + name;
        struct stat st{};
        // Directories can pass the X_OK test too, hence the check for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int StartElevated(const std::vector<std::string>& argv, const StartOptions& options)
{
    std::string pkexec = FindOnPath("pkexec");
    // Without pkexec, or when already root, the program starts directly with the caller's present
    // rights.
    if (pkexec.empty() || geteuid() == 0)
        return StartDetached(argv, options);
    std::vector<std::string> elevated{pkexec};
    elevated.insert(elevated.end(), argv.begin(), argv.end());
    return StartDetached(elevated, options);
}

uid_t InvokingUser()
{
    // The variable counts only when the real user is root, since an ordinary user can set it to
    // anything.
    if (getuid() == 0) {
        if (const char* text = std::getenv("PKEXEC_UID"); text && *text) {
            char* end = nullptr;
            errno = 0;
            const unsigned long uid = std::strtoul(text, &end, 10);
            // The whole text must be a number: "1000" gives 1000, while "1000x" falls back to
            // getuid. 0xFFFFFFFF is excluded because as a uid_t it is -1, the value reserved for
            // no user.
            if (errno == 0 && *end == '\0' && uid < 0xFFFFFFFFul)
                return static_cast<uid_t>(uid);
        }
    }
    return getuid();
}

bool ElevatedForAnotherUser()
{
    return InvokingUser() != getuid();
}

RunResult RunAndCapture(const std::vector<std::string>& argv, int timeoutSeconds)
{
    RunResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    int pid = Spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report the end of the output.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        // Recomputed each round, so a child that keeps writing cannot extend its time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // After a poll timeout the check at the top of the loop finds the deadline passed and
        // kills the child.
        if (ready <= 0)
            continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that was killed, died from a signal or finished late leaves exitCode at its initial
    // value, though output read so far is still returned.
    if (WIFEXITED(status) && std::chrono::steady_clock::now() < deadline)
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace platform::process
