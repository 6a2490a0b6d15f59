#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::cabinet {

// Walking through a cabinet archive file by file, as the platform's cabinet iteration does:
// the callback is told of each file in the cabinet and decides whether and where it is
// extracted, and is told again once a file has been written.
enum class Notification {
    FileInCabinet,    // info.nameInCabinet is set; set info.targetPath and answer DoIt or Skip
    NeedNewCabinet,   // a continuation cabinet is asked for
    FileExtracted,    // info.targetPath has been written
};

enum class Answer { NoError, DoIt, Skip, Abort };

struct FileInfo {
    std::string nameInCabinet;
    std::uint32_t size = 0;
    std::string targetPath;
};

using Callback = std::function<Answer(Notification, FileInfo&)>;

// Iterates the cabinet at path in one pass. Each file is written beside its target and renamed
// over it only once whole (keeping the old file's permissions), so a failure leaves the target
// as it was. False with a message in error when the cabinet cannot be read, is malformed, a
// file cannot be written, or the callback aborted.
bool IterateCabinet(const std::string& path, const Callback& callback, std::string& error);

// The same over a cabinet held in memory.
bool IterateCabinetData(const void* data, std::size_t size, const Callback& callback, std::string& error);

} // namespace platform::cabinet
