// Programs of the build run from tests: started with an argument vector (never a shell),
// their output captured, and ended with the test (they get SIGTERM when the test process dies).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vantro::test {

// The command lines (arguments NUL-separated) of the machine's processes that name folder
// (for example the profile folder of a test's Chromium). Processes that end while the list is
// read are left out.
std::vector<std::string> CommandLinesNaming(const std::filesystem::path& folder);

struct ProcessResult {
    int exitCode = -1;   // the exit status, or 128 + signal number
    bool timedOut = false;
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv[0] (a path) with the arguments and waits; killed when it outlives timeout.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(120),
                         const std::string& input = std::string());

// A running program whose standard output and error are captured until Wait.
class ChildProcess {
public:
    // input (small: it must fit into a pipe) is the program's standard input.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& input = std::string());
    ~ChildProcess(); // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    ProcessResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    void Kill(int signal);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_waited = false;
};

} // namespace vantro::test
