#pragma once
// Which file a path names right now, cheaply (one stat): the file itself (device and inode) and
// its state (size and the time of its last change, which no one can set back). A file renamed into place over the path, a file deleted and
// created anew, and a file written since give a different identity; a holder of an open file
// can ask before every use whether the path still names what it holds, unchanged.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t size = 0;
  std::int64_t changedNs = 0;

  bool operator==(const FileIdentity&) const = default;
  // The same file, whatever was written to it.
  bool SameFile(const FileIdentity& other) const { return device == other.device && file == other.file; }
};

// None when the path names no file, or when a file cannot be held open without keeping it from
// being deleted or replaced (Windows: an open database file can be neither), so that callers
// keep no file open between uses there.
std::optional<FileIdentity> FileIdentityOf(const std::wstring& path);

}  // namespace platform
