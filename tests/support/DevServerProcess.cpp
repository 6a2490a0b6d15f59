/*
 * Runs vantro-devserver as a child process and talks to it over HTTP. The constructor forks, reads
 * the port from the first line the child prints, and returns only once a ping is answered, so the
 * other methods can count on a server that was up. They all send their requests through Get and
 * m_port. Stop works on m_pid and resets it, which makes a second call, such as the one in the
 * destructor, do nothing. The rest binds loopback sockets to obtain ports without a server.
 */
#include "tests/support/DevServerProcess.h"

#include "tests/support/TempDir.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantro::test {

namespace {

// Reads the first line of fd, waiting at most until deadline.
std::string ReadFirstLine(int fd, std::chrono::steady_clock::time_point deadline)
{
    // An empty result means timeout, end of output or a read error; a line cut short is dropped.
    // The time left is computed anew each round, so slow bytes or interrupted waits do not extend
    // the deadline.
    std::string line;
    char c;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::string();
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::string();
        ssize_t got = read(fd, &c, 1);
        if (got <= 0)
            return std::string();
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

} // namespace

DevServerProcess::DevServerProcess(const std::filesystem::path& root, const std::vector<std::string>& extraArgs)
{
    std::filesystem::path program = BuildProgram("vantro-devserver");
    std::vector<std::string> argv = {program.string(), "--port", "0", "--root", root.string()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> args;
    // args points into the strings of argv, so argv must not change from here until execv.
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    int out[2];
    // O_CLOEXEC closes both pipe ends at execv; the copy that dup2 puts on descriptor 1 lacks the
    // flag and stays open for the server.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; the changed parent id
        // reveals that case.
        if (getppid() != parent)
            _exit(127);
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        // A signal mask survives execv, so a SIGTERM blocked in the test process would stay
        // blocked in the server and Stop would have to wait for SIGKILL.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held this end open, a child that dies early would cause no end of file, and
    // the read would last the full 30 seconds.
    close(out[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string line = ReadFirstLine(out[0], deadline);
    close(out[0]);
    auto at = line.find("port=");
    // Skips the five characters of "port=", so "port=8123" gives 8123; text that is no number
    // gives 0 and fails the check below.
    if (at != std::string::npos)
        m_port = std::atoi(line.c_str() + at + 5);
    if (m_port <= 0) {
        // A constructor that throws gets no destructor call, so the child has to be ended here.
        Stop();
        throw std::runtime_error("vantro-devserver did not start (" + program.string() + "): '" + line + "'");
    }
    while (Get("/__devserver/ping") != 200) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("vantro-devserver does not answer on port " + std::to_string(m_port));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DevServerProcess::~DevServerProcess()
{
    Stop();
}

std::string DevServerProcess::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

int DevServerProcess::Get(const std::string& path, std::string* body) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    auto res = client.Get(path.c_str());
    if (!res)
        return -1;
    if (body)
        *body = res->body;
    return res->status;
}

void DevServerProcess::SetFault(const std::string& path, const std::string& fault)
{
    std::string query = "/__devserver/fault?path=" + httplib::detail::encode_query_param(path) +
                        "&fault=" + httplib::detail::encode_query_param(fault);
    if (Get(query) != 200)
        throw std::runtime_error("vantro-devserver refused the fault " + fault + " for " + path);
}

std::vector<std::string> DevServerProcess::Requests() const
{
    std::string body;
    Get("/__devserver/requests", &body);
    std::vector<std::string> lines;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void DevServerProcess::ClearRequests()
{
    Get("/__devserver/requests/clear");
}

void DevServerProcess::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Allows about 5 seconds, 500 rounds of 10 ms, before SIGKILL. waitpid also collects the ended
    // child, so no zombie remains.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system chooses, not listening; its port in *port.
int BindLoopback(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        *port = ntohs(addr.sin_port);
        return fd;
    }
    // Saved first because close may overwrite errno.
    const int error = errno;
    if (fd >= 0)
        close(fd);
    throw std::runtime_error(std::string("cannot bind a port of 127.0.0.1: ") + std::strerror(error));
}

}  // namespace

int UnusedPort()
{
    int port = 0;
    close(BindLoopback(&port));
    return port;
}

// Without SO_REUSEADDR on this socket, no other socket can bind the port, whatever its options.
ClosedPort::ClosedPort()
{
    m_fd = BindLoopback(&m_port);
}

ClosedPort::~ClosedPort()
{
    close(m_fd);
}

} // namespace vantro::test
