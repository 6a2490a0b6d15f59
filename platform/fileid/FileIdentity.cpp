/*
 * Answers which regular file a path names, using one stat call that follows symbolic links. A
 * failed stat, a folder or a device gives no identity.
 */
#include "platform/fileid/FileIdentity.h"

#include "platform/text/Text.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> FileIdentityOf(const std::wstring& path) {
  struct stat st {};
  if (::stat(WideToLibraryPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.file = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds joined in one number, so 2 s and 5 ns become 2000000005.
  identity.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return identity;
}

}  // namespace platform
