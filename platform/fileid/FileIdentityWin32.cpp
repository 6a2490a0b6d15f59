#include "platform/fileid/FileIdentity.h"

namespace platform {

// A file open here is opened without FILE_SHARE_DELETE by the database library, so a file held
// open between uses would keep the catalogue's refresh from replacing or removing it.
std::optional<FileIdentity> FileIdentityOf(const std::wstring&) { return std::nullopt; }

}  // namespace platform
