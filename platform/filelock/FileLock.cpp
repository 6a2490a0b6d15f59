/*
 * Holds a whole-file flock on a descriptor that the object owns. Lock and TryLock both run through
 * Acquire, which drops any earlier lock, opens the file and takes the new one; Unlock and the
 * destructor give it back.
 */
#include "platform/filelock/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/text/Text.h"

namespace platform {

CFileLock::~CFileLock() { Unlock(); }

bool CFileLock::Acquire(const std::wstring& path, FileLockMode mode, bool wait) {
  Unlock();
  const int fd = ::open(WideToNarrow(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // flock belongs to the open file, so two opens in one process exclude each other too.
  const int operation = (mode == FileLockMode::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  // A signal can interrupt the wait with EINTR, which is no refusal, so the call is repeated.
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return false;
    }
  }
  m_fd = fd;
  return true;
}

bool CFileLock::Lock(const std::wstring& path, FileLockMode mode) { return Acquire(path, mode, true); }

bool CFileLock::TryLock(const std::wstring& path, FileLockMode mode) { return Acquire(path, mode, false); }

void CFileLock::Unlock() {
  if (m_fd < 0) return;
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

bool CFileLock::Held() const { return m_fd >= 0; }

}  // namespace platform
