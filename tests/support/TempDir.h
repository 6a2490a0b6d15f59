// A temporary folder that is removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace vantro::test {

class TempDir {
public:
    // A fresh folder under $TMPDIR (or /tmp; on Windows the temporary folder) whose name
    // starts with prefix.
    explicit TempDir(const std::string& prefix = "vantro-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file (creating its folders); returns the path.
std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The build folder (VANTRO_BUILD_DIR) and the source tree (VANTRO_SOURCE_DIR).
std::filesystem::path BuildDir();
std::filesystem::path SourceDir();
// A program of the build: BuildDir()/bin/name.
std::filesystem::path BuildProgram(const std::string& name);

} // namespace vantro::test
