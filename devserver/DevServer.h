// What every route file of vantro-devserver sees: the options of the command line and the
// registration of its routes.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace devserver {

struct Options {
    // Folder whose files are served at the root path ("/prices.txt" is <root>/prices.txt).
    std::filesystem::path root;
    // 0: any free port.
    int port = 0;
    // Every "--set NAME=VALUE" of the command line, for the areas' own switches.
    std::map<std::string, std::string> settings;

    // The value of a --set switch, or fallback.
    std::string Setting(const std::string& name, const std::string& fallback = std::string()) const;
    // A path given by a --set switch; a relative path is taken relative to root.
    std::filesystem::path SettingPath(const std::string& name) const;
};

using RouteRegistrar = void (*)(httplib::Server& server, const Options& options);

struct RouteArea {
    const char* name;
    RouteRegistrar registrar;
};

// Areas register themselves from a static initializer (see VANTRO_DEVSERVER_ROUTES); main calls
// them in name order once the options are read.
int RegisterRouteArea(const char* name, RouteRegistrar registrar);
std::vector<RouteArea> RouteAreas();

// Appends one line to the request log that tests read from "/__devserver/requests". Routes
// call it only for what the log does not get by itself (every request is already logged).
void NoteRequest(const std::string& line);

} // namespace devserver

// In a route file:
//     VANTRO_DEVSERVER_ROUTES(prices)
//     {
//         server.Get("/search", [](const httplib::Request& req, httplib::Response& res) { ... });
//     }
// The body sees `server` (httplib::Server&) and `options` (const devserver::Options&).
#define VANTRO_DEVSERVER_ROUTES(area)                                                               \
    static void area##_RegisterRoutes(httplib::Server& server, const ::devserver::Options& options); \
    [[maybe_unused]] static const int area##_routes_registered =                                   \
        ::devserver::RegisterRouteArea(#area, &area##_RegisterRoutes);                             \
    static void area##_RegisterRoutes([[maybe_unused]] httplib::Server& server,                    \
                                      [[maybe_unused]] const ::devserver::Options& options)
