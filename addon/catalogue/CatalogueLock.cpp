#include "addon/catalogue/CatalogueLock.h"

#include "platform/text/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantro {

CCatalogueTableLock::CCatalogueTableLock(const std::wstring& dbPath, const char* table, bool shared) : m_fd(-1)
{
    std::string path = platform::WideToNarrow(dbPath) + "." + table + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // flock belongs to the open file, so two threads of one process exclude each other too.
    while (::flock(fd, shared ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return;
        }
    }
    m_fd = fd;
}

CCatalogueTableLock::~CCatalogueTableLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace vantro
