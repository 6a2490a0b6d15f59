// vantro-devserver: the local stand-in for every outside server, on 127.0.0.1 only.
//
//   vantro-devserver [--port N] [--root DIR] [--fault PATH=FAULT]... [--set NAME=VALUE]...
//                    [--log FILE]
//
// The first line on standard output is "vantro-devserver port=N url=http://127.0.0.1:N";
// nothing else is written there. Control paths (never subject to faults):
//   /__devserver/ping                       "ok"
//   /__devserver/fault?path=P&fault=F       set (or with an empty F clear) the fault of P
//   /__devserver/requests                   the request log, one "METHOD TARGET STATUS" line each
//   /__devserver/requests/clear             empty the request log
//   /__devserver/headers                    the request's own headers, one "Name: value" each
#include "devserver/DevServer.h"
#include "devserver/Faults.h"
#include "devserver/UpdateFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

namespace devserver {

namespace {

const char* const kControl = "/__devserver/";

std::mutex g_logLock;
std::vector<std::string> g_requestLog;
std::ofstream g_logFile;

int Usage(const char* message)
{
    std::cerr << "vantro-devserver: " << message << "\n"
              << "usage: vantro-devserver [--port N] [--root DIR] [--fault PATH=FAULT]... "
                 "[--set NAME=VALUE]... [--log FILE]\n"
              << "  FAULT: status:CODE, empty, truncate, delay:MS, joined with ','\n";
    return 2;
}

bool SplitAssignment(const std::string& text, std::string& name, std::string& value)
{
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

bool IsControl(const std::string& path)
{
    return path.rfind(kControl, 0) == 0;
}

void RegisterControl(httplib::Server& server)
{
    server.Get("/__devserver/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain");
    });
    server.Get("/__devserver/fault", [](const httplib::Request& req, httplib::Response& res) {
        Fault fault;
        std::string path = req.get_param_value("path");
        if (path.empty() || path[0] != '/' || !ParseFault(req.get_param_value("fault"), fault)) {
            res.status = 400;
            res.set_content("bad fault\n", "text/plain");
            return;
        }
        SetFault(path, fault);
        res.set_content("ok\n", "text/plain");
    });
    server.Get("/__devserver/requests", [](const httplib::Request&, httplib::Response& res) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(g_logLock);
            for (const auto& line : g_requestLog)
                text += line + "\n";
        }
        res.set_content(text, "text/plain");
    });
    server.Get("/__devserver/headers", [](const httplib::Request& req, httplib::Response& res) {
        std::string text;
        for (const auto& [name, value] : req.headers)
            text += name + ": " + value + "\n";
        res.set_content(text, "text/plain");
    });
    server.Get("/__devserver/requests/clear", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(g_logLock);
        g_requestLog.clear();
        res.set_content("ok\n", "text/plain");
    });
}

// Faults that replace the whole answer; a truncated body is cut by the route that serves it.
httplib::Server::HandlerResponse ApplyFault(const httplib::Request& req, httplib::Response& res)
{
    if (IsControl(req.path))
        return httplib::Server::HandlerResponse::Unhandled;
    Fault fault = FaultFor(req.path);
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.status != 0) {
        res.status = fault.status;
        res.set_content("<html><body>error " + std::to_string(fault.status) + "</body></html>\n", "text/html");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (fault.empty) {
        res.status = 200;
        res.set_content("", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// Ends the process on SIGTERM or SIGINT, from a thread of its own.
void WatchSignals(sigset_t signals)
{
    int signal = 0;
    sigwait(&signals, &signal);
    // Nothing is left to save (the log file is flushed line by line), so end at once rather
    // than wait for open connections to drain.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void NoteRequest(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_requestLog.push_back(line);
    if (g_logFile.is_open())
        g_logFile << line << std::endl;
}

} // namespace devserver

int main(int argc, char** argv)
{
    using namespace devserver;
    Options options;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::exit(Usage((std::string(what) + " needs a value").c_str()));
            }
            return argv[++i];
        };
        if (arg == "--port") {
            std::string value = next("--port");
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                return Usage("bad port");
            options.port = static_cast<int>(port);
        } else if (arg == "--root") {
            options.root = next("--root");
        } else if (arg == "--fault") {
            std::string name, text;
            Fault fault;
            if (!SplitAssignment(next("--fault"), name, text) || name[0] != '/' || !ParseFault(text, fault))
                return Usage("bad --fault, expected PATH=FAULT");
            SetFault(name, fault);
        } else if (arg == "--set") {
            std::string name, value;
            if (!SplitAssignment(next("--set"), name, value))
                return Usage("bad --set, expected NAME=VALUE");
            options.settings[name] = value;
        } else if (arg == "--log") {
            logPath = next("--log");
        } else if (arg == "--help" || arg == "-h") {
            Usage("help");
            return 0;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (!logPath.empty()) {
        g_logFile.open(logPath, std::ios::app);
        if (!g_logFile)
            return Usage("cannot open the log file");
    }

    // Signals go to the watcher thread only; a peer that hangs up must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    httplib::Server server;
    // The library's default also sets SO_REUSEPORT, with which a second server on a port in
    // use binds as well and takes part of its traffic: a port in use must be an error.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // An answer's head and body go out as separate writes; on a connection kept for the
        // next request, waiting for the first one's acknowledgement would hold the body back
        // for the peer's delayed acknowledgement (tens of milliseconds). The accepted
        // connections take this from the listening socket.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // Clients may keep their connection for many requests, as a browser's tabs asking the
    // price services page after page do; an idle one holds a worker until its timeout, so
    // there are workers enough for every tab, the pages and the tests' own requests.
    server.set_keep_alive_max_count(1000);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_pre_routing_handler(ApplyFault);
    // Logged before the answer goes out, so a client that has its answer finds it in the log.
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!IsControl(req.path))
            NoteRequest(req.method + " " + req.target + " " + std::to_string(res.status));
    });
    RegisterControl(server);
    for (const RouteArea& area : RouteAreas())
        area.registrar(server, options);
    RegisterUpdateFiles(server, options);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            std::cerr << "vantro-devserver: cannot bind 127.0.0.1\n";
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        int error = errno;
        if (error == EADDRINUSE)
            std::cerr << "vantro-devserver: port " << port << " is in use; choose another, or 0 for a free one\n";
        else
            std::cerr << "vantro-devserver: cannot bind 127.0.0.1:" << port << ": " << std::strerror(error) << "\n";
        return 1;
    }
    std::printf("vantro-devserver port=%d url=http://127.0.0.1:%d\n", port, port);
    std::fflush(stdout);

    std::thread watcher(WatchSignals, signals);
    watcher.detach();
    server.listen_after_bind();
    return 0;
}
