// The development server for the network tests, with the files they ask for: on Linux the
// build's vantro-devserver started for the test; on Windows the one that scripts/win32-test.sh
// started for the run (tests/win32/start-devserver.sh), whose folder the test fills itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#ifndef _WIN32
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"
#endif

namespace vantro::test {

// The price-service account and namespace of the server's configuration.
inline constexpr const char* kPriceUser = "demoacc";
inline constexpr const char* kPricePassword = "demo pass 1";
inline constexpr const char* kPriceNamespace = "urn:vantro:test:livexml";

class DevServerTest : public testing::Test {
public:
    static void SetUpTestSuite()
    {
#ifdef _WIN32
        const char* url = std::getenv("VANTRO_DEVSERVER_URL");
        const char* folder = std::getenv("VANTRO_DEVSERVER_FILES");
        if (!url || !*url || !folder || !*folder)
            return;
        s_url = url;
        WriteFiles(folder);
#else
        s_folder = std::make_unique<TempDir>("vantro-net-test");
        WriteFiles(s_folder->path());
        s_server = std::make_unique<DevServerProcess>(
            s_folder->path(), std::vector<std::string>{"--set", "priceconfig=" + (s_folder->path() / "price.conf").string()});
        s_url = s_server->url();
#endif
    }
    static void TearDownTestSuite()
    {
#ifndef _WIN32
        s_server.reset();
        s_folder.reset();
#endif
        s_url.clear();
    }

protected:
    void SetUp() override
    {
        if (s_url.empty())
            GTEST_SKIP() << "no development server (scripts/win32-test.sh sets VANTRO_DEVSERVER_URL and _FILES)";
        m_url = s_url;
    }
    std::string Url(const std::string& path) const { return m_url + path; }
    // What the server serves as /name.
    static const std::string& Served(const std::string& name) { return Files().at(name); }

    std::string m_url;

private:
    static const std::map<std::string, std::string>& Files()
    {
        static const std::map<std::string, std::string> files = [] {
            std::map<std::string, std::string> made;
            // An update archive's worth of bytes, several times the platform's first progress step.
            std::mt19937 random(21);
            std::string bytes(300000, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            made["update.bin"] = bytes;
            made["big.xml"] = "<a>" + std::string(5000, 'x') + "</a>";
            // Entities that would stand for 10^10 bytes.
            std::string bomb = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxx'>";
            for (int i = 1; i < 10; ++i) {
                bomb += "<!ENTITY e" + std::to_string(i) + " '";
                for (int k = 0; k < 10; ++k)
                    bomb += "&e" + std::to_string(i - 1) + ";";
                bomb += "'>";
            }
            made["bomb.xml"] = bomb + "]><a>&e9;</a>";
            made["price.conf"] = std::string("pangora.namespace=") + kPriceNamespace + "\npangora.demo.user=" + kPriceUser +
                                 "\npangora.demo.password=" + kPricePassword + "\n";
            return made;
        }();
        return files;
    }

    // Each file is written beside and renamed into place, so that a test program running at the
    // same time never reads half of one.
    static void WriteFiles(const std::filesystem::path& folder)
    {
        for (const auto& [name, bytes] : Files()) {
            const std::filesystem::path part = folder / (name + "." + std::to_string(std::random_device{}()) + ".part");
            std::ofstream(part, std::ios::binary) << bytes;
            std::filesystem::rename(part, folder / name);
        }
    }

    static inline std::string s_url;
#ifndef _WIN32
    static inline std::unique_ptr<TempDir> s_folder;
    static inline std::unique_ptr<DevServerProcess> s_server;
#endif
};

} // namespace vantro::test
