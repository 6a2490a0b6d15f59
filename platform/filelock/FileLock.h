#pragma once
// A lock on a whole file, between processes and between the objects of one process: a holder of
// the exclusive lock keeps out every other holder; holders of the shared lock keep out only the
// exclusive one. Each object is one holder (its own open of the file), so two objects exclude
// each other even on one thread. The lock goes with the object, and with its process when
// that ends.
//
// On Windows the file is opened with CreateFileW and locked with LockFileEx; on Linux it is
// opened with open() and locked with flock().
#include <string>

namespace platform {

enum class FileLockMode { Shared, Exclusive };

class CFileLock {
 public:
  CFileLock() = default;
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  // Opens the file (creating it, empty, when missing) and waits until the lock is granted;
  // a lock held here before is given up first. False when the file cannot be opened (its
  // folder is missing, say) or locked.
  bool Lock(const std::wstring& path, FileLockMode mode);
  // The same without waiting: false at once when another holder is in the way.
  bool TryLock(const std::wstring& path, FileLockMode mode);
  void Unlock();

  bool Held() const;

 private:
  bool Acquire(const std::wstring& path, FileLockMode mode, bool wait);

#ifdef _WIN32
  void* m_file = nullptr;
#else
  int m_fd = -1;
#endif
};

}  // namespace platform
