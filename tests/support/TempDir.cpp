/*
 * Creates and removes uniquely named temporary folders, writes and reads files as raw bytes, and
 * finds the build and source trees from the environment. The TempDir constructor throws unless it
 * made the folder itself, so the destructor deletes just that tree. BuildProgram goes through
 * BuildDir, so one variable moves all program paths.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vantro::test {

TempDir::TempDir(const std::string& prefix)
{
    // A new name below the temporary folder ($TMPDIR, else /tmp; on Windows the user's
    // temporary folder), taken only when no one else had it: creating it is the test.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("there is no temporary folder: " + ec.message());
    std::random_device seed;
    std::mt19937_64 random(seed());
    const char* const letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i)
            name += letters[random() % 62];
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            m_path = candidate;
            return;
        }
        // A folder that already exists gives false with no error, so a taken name leads to another
        // attempt. Other errors, such as a missing write permission, would come back with any name
        // and end the loop.
        if (ec && ec != std::errc::file_exists)
            break;
    }
    throw std::runtime_error("cannot create a temporary folder below " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

std::filesystem::path FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset; the fallbacks are relative to the working
    // directory.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path(fallback);
}

} // namespace

std::filesystem::path BuildDir()
{
    return FromEnvironment("VANTRO_BUILD_DIR", "build");
}

std::filesystem::path SourceDir()
{
    return FromEnvironment("VANTRO_SOURCE_DIR", ".");
}

std::filesystem::path BuildProgram(const std::string& name)
{
    return BuildDir() / "bin" / name;
}

} // namespace vantro::test
