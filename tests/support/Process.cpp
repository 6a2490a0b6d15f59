/*
 * Starts programs with fork and execv, feeds them a small input and collects both output streams
 * through pipes; it also scans /proc for command lines that mention a folder. A ChildProcess owns
 * the process and the read ends of two pipes. The constructor starts the program, Wait drains the
 * pipes before it reaps, and m_waited then stops later signals, because the kernel may give a
 * reaped pid to another process. RunProcess joins these steps in one call.
 */
#include "tests/support/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantro::test {

std::vector<std::string> CommandLinesNaming(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        // Read without a stream: a process that has ended fails the read (ESRCH), which only
        // leaves it out.
        int fd = open((it->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string cmdline;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            cmdline.append(buffer, static_cast<size_t>(n));
        close(fd);
        // n is 0 only when the read reached the end, so a partly read command line is dropped. The
        // match is a plain substring: /tmp/a also finds /tmp/ab.
        if (n == 0 && cmdline.find(folder.string()) != std::string::npos)
            found.push_back(cmdline);
    }
    return found;
}

namespace {

void ClosePair(int fds[2])
{
    if (fds[0] >= 0)
        close(fds[0]);
    if (fds[1] >= 0)
        close(fds[1]);
}

// Follows the shell's convention: exit status 3 gives 3, and death by SIGKILL (9) gives 137.
int StatusToCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Forks and runs argv with stdin, stdout and stderr on the given descriptors.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err)
{
    if (argv.empty())
        throw std::invalid_argument("empty argument vector");
    // The array is built before fork, as the child of a threaded process should not allocate
    // memory. Its pointers lead into argv, which must stay unchanged until execv.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, no death signal would ever come; the changed
        // parent pid reveals that.
        if (getppid() != parent)
            _exit(127);
        if (in >= 0)
            dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A signal mask survives execv, so a SIGTERM blocked in the calling thread would otherwise
        // stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input)
{
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        ClosePair(out);
        ClosePair(err);
        ClosePair(in);
        throw std::runtime_error("pipe failed");
    }
    // The input goes into the pipe before the start, so it must fit into the pipe's buffer.
    ssize_t written = input.empty() ? 0 : write(in[1], input.data(), input.size());
    // With the last write end closed, the program reads the input and then meets end of file
    // instead of waiting for more.
    close(in[1]);
    in[1] = -1;
    if (written != static_cast<ssize_t>(input.size())) {
        ClosePair(out);
        ClosePair(err);
        ClosePair(in);
        throw std::runtime_error("input too large for the pipe");
    }
    try {
        m_pid = Spawn(argv, in[0], out[1], err[1]);
    } catch (...) {
        ClosePair(out);
        ClosePair(err);
        ClosePair(in);
        throw;
    }
    // The child has its own copies now. A write end left open here would keep Wait from ever
    // seeing end of file on that stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess()
{
    if (!m_waited && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

void ChildProcess::Kill(int signal)
{
    if (!m_waited && m_pid > 0)
        kill(m_pid, signal);
}

ProcessResult ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    ProcessResult result;
    // The output was handed out by the first call; a later one gets a default result with exitCode
    // -1.
    if (m_waited)
        return result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    // Both streams are drained together, since a program blocked on a full stderr pipe would never
    // finish its stdout. Each descriptor becomes -1 at its end of file, and the loop stops when
    // both are.
    while (m_out >= 0 || m_err >= 0) {
        pollfd fds[2];
        int n = 0;
        if (m_out >= 0)
            fds[n++] = {m_out, POLLIN, 0};
        if (m_err >= 0)
            fds[n++] = {m_err, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Output read so far stays in the result, and the killed child is still reaped below.
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(m_pid, SIGKILL);
            break;
        }
        int ready = poll(fds, n, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // POLLHUP can arrive while data is still buffered, so only a read of 0 bytes, or a
            // real error, closes the stream.
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == m_out ? result.out : result.err;
            if (got > 0) {
                sink.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                int& fd = fds[i].fd == m_out ? m_out : m_err;
                close(fd);
                fd = -1;
            }
        }
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_waited = true;
    result.exitCode = StatusToCode(status);
    return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, const std::string& input)
{
    ChildProcess child(argv, input);
    return child.Wait(timeout);
}

} // namespace vantro::test
