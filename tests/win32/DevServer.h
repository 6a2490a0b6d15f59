// The development server that scripts/win32-test.sh started for this run on 127.0.0.1
// (tests/win32/start-devserver.sh): its address, and the files it serves, read from disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantro::test {

// The price-service account and namespace of the server's configuration.
inline constexpr const char* kPriceUser = "demoacc";
inline constexpr const char* kPricePassword = "demo pass 1";
inline constexpr const char* kPriceNamespace = "urn:vantro:test:livexml";

inline std::string DevServerUrl()
{
    const char* url = std::getenv("VANTRO_DEVSERVER_URL");
    return url ? url : "";
}

inline std::string ServedFile(const std::string& name)
{
    const char* folder = std::getenv("VANTRO_DEVSERVER_FILES");
    std::ifstream in(std::filesystem::path(folder ? folder : "") / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Skips a test when the run has no server (the Linux build's vantro-devserver is missing).
class DevServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_url = DevServerUrl();
        if (m_url.empty())
            GTEST_SKIP() << "VANTRO_DEVSERVER_URL is not set (scripts/win32-test.sh sets it)";
    }
    std::string Url(const std::string& path) const { return m_url + path; }

    std::string m_url;
};

} // namespace vantro::test
