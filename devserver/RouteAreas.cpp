/*
 * Collects route areas in one shared list as they register, hands out a copy sorted by name, and
 * looks up option settings, resolving relative paths against the root.
 */
#include "devserver/DevServer.h"

#include <algorithm>
#include <cstring>

namespace devserver {

namespace {

std::vector<RouteArea>& Areas()
{
    // Built on first use, so registrations from static initializers in other files work in any
    // order.
    static std::vector<RouteArea> areas;
    return areas;
}

} // namespace

int RegisterRouteArea(const char* name, RouteRegistrar registrar)
{
    Areas().push_back({name, registrar});
    return static_cast<int>(Areas().size());
}

std::vector<RouteArea> RouteAreas()
{
    std::vector<RouteArea> areas = Areas();
    std::sort(areas.begin(), areas.end(),
              [](const RouteArea& a, const RouteArea& b) { return std::strcmp(a.name, b.name) < 0; });
    return areas;
}

std::string Options::Setting(const std::string& name, const std::string& fallback) const
{
    auto it = settings.find(name);
    return it == settings.end() ? fallback : it->second;
}

std::filesystem::path Options::SettingPath(const std::string& name) const
{
    std::filesystem::path path = Setting(name);
    // An empty value must stay empty: joined, it would name the root folder.
    if (path.empty() || path.is_absolute())
        return path;
    return root / path;
}

} // namespace devserver
