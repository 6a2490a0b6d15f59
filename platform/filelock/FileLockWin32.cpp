#include <windows.h>

#include "platform/filelock/FileLock.h"

namespace platform {

CFileLock::~CFileLock() { Unlock(); }

bool CFileLock::Acquire(const std::wstring& path, FileLockMode mode, bool wait) {
  Unlock();
  // Other opens of the file are let in (they take locks of their own); the handle is not
  // inherited by programs this process starts.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The whole range a file can have, whatever its length: a lock of the file itself.
  DWORD flags = mode == FileLockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  OVERLAPPED at{};
  if (!::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at)) {
    ::CloseHandle(file);
    return false;
  }
  m_file = file;
  return true;
}

bool CFileLock::Lock(const std::wstring& path, FileLockMode mode) { return Acquire(path, mode, true); }

bool CFileLock::TryLock(const std::wstring& path, FileLockMode mode) { return Acquire(path, mode, false); }

void CFileLock::Unlock() {
  if (!m_file) return;
  OVERLAPPED at{};
  ::UnlockFileEx(m_file, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(m_file);
  m_file = nullptr;
}

bool CFileLock::Held() const { return m_file != nullptr; }

}  // namespace platform
