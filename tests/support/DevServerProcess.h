// vantro-devserver of the build, started for one test on a free port of 127.0.0.1 and stopped
// when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

namespace vantro::test {

class DevServerProcess {
public:
    // Serves the files of root; extraArgs go to the command line as they are (for example
    // {"--fault", "/prices.txt=status:500"} or {"--set", "offers=offers.json"}).
    // Throws std::runtime_error when the server does not come up.
    explicit DevServerProcess(const std::filesystem::path& root, const std::vector<std::string>& extraArgs = {});
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string url() const;

    // Sets the fault of one path (see vantro-devserver: "status:500", "empty", "truncate",
    // "delay:MS", joined with ","; "" clears it).
    void SetFault(const std::string& path, const std::string& fault);
    // The request log, one "METHOD TARGET STATUS" line per request, oldest first.
    std::vector<std::string> Requests() const;
    void ClearRequests();

    // A GET of path on this server: the status (-1 when there was no answer) and the body.
    int Get(const std::string& path, std::string* body = nullptr) const;

    // Ends the server (SIGTERM, then SIGKILL) and waits for it. Also done by the destructor.
    void Stop();

private:
    pid_t m_pid = -1;
    int m_port = 0;
   
};

// A port of 127.0.0.1 that nothing listens on at the moment of the call (for a server about
// to be started on it: another process may take it in between).
int UnusedPort();

// A port of 127.0.0.1 that stays closed while the object lives: it is bound without listening,
// so a connection to it is refused and no server started meanwhile can be given it.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return m_port; }
    // "127.0.0.1:<port>"
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace vantro::test
