#include "tests/support/TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/sharedcounter/SharedCounter.h"

namespace vantro::test {

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void ScopedEnv::Remember(const std::string& name)
{
    if (m_saved.count(name))
        return;
    const char* old = std::getenv(name.c_str());
    m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void ScopedEnv::Set(const std::string& name, const std::string& value)
{
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name)
{
    Remember(name);
    unsetenv(name.c_str());
}

TestEnvironment::TestEnvironment() : m_dir("vantro-env")
{
    for (const auto& folder : {home(), dataHome(), configHome(), registry(), root() / "cache", root() / "state",
                               root() / "runtime"})
        std::filesystem::create_directories(folder);
    std::filesystem::permissions(root() / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    m_env.Set("HOME", home().string());
    m_env.Set("XDG_DATA_HOME", dataHome().string());
    m_env.Set("XDG_CONFIG_HOME", configHome().string());
    m_env.Set("XDG_CACHE_HOME", (root() / "cache").string());
    m_env.Set("XDG_STATE_HOME", (root() / "state").string());
    m_env.Set("XDG_RUNTIME_DIR", (root() / "runtime").string());
    m_env.Set("VANTRO_REGISTRY", registry().string());
    m_env.Set("VANTRO_CONFIG", configFile().string());
    // Helpers attached by parallel tests would otherwise count each other.
    static std::atomic<int> serial{0};
    m_env.Set("VANTRO_INSTANCE_COUNTER",
              "vantro-env-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    // Every request of a test goes straight to 127.0.0.1.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        m_env.Unset(proxy);
    // Browsers of a test keep no profile and reach only the test's own hosts.
    m_env.Set("VANTRO_BROWSER_PROFILE", "temp");
    m_env.Set("VANTRO_HOST_RULES", kTestHostRules);
    WriteConfig({});
}

TestEnvironment::~TestEnvironment()
{
    // The counter's section and its lock live in /dev/shm under the section's name and that
    // name with ".lock"; the last helper removes only the section, so both go here.
    const char* name = std::getenv("VANTRO_INSTANCE_COUNTER");
    if (!name || !*name)
        return;
    const std::string object = platform::SharedCounterName(name);
    shm_unlink(object.c_str());
    shm_unlink((object + ".lock").c_str());
}

void TestEnvironment::WriteConfig(const std::map<std::string, std::string>& values) const
{
    // Hosts a test does not name point at a closed port of 127.0.0.1, so that nothing a test
    // starts (a catalogue refresh, a version check, a first-start request) looks up or reaches
    // the placeholder hosts of the defaults.
    std::map<std::string, std::string> all = {
        {"update.host", kClosedHost},     {"web.host", kClosedHost},        {"partner.host", kClosedHost},
        {"shopping.host", kClosedHost},   {"pangora.host.de", kClosedHost}, {"pangora.host.uk", kClosedHost},
        {"pangora.host.it", kClosedHost}, {"pangora.imagehost", kClosedHost},
    };
    for (const auto& [name, value] : values)
        all[name] = value;
    std::string text;
    for (const auto& [name, value] : all)
        text += name + "=" + value + "\n";
    WriteFile(configFile(), text);
}

} // namespace vantro::test
