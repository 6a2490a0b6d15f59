#pragma once
// The calling thread's last-error value, and the error codes the stand-ins report.
#include <cstdint>
#include <string>

namespace platform {

// Error codes, with the numbers the programs' callers know them by.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_OUTOFMEMORY = 14;
inline constexpr std::int32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::int32_t ERROR_READ_FAULT = 30;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::int32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr std::int32_t ERROR_PROC_NOT_FOUND = 127;
inline constexpr std::int32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::int32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::int32_t ERROR_MORE_DATA = 234;
inline constexpr std::int32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr std::int32_t ERROR_BADDB = 1009;
inline constexpr std::int32_t ERROR_BADKEY = 1010;
inline constexpr std::int32_t ERROR_CANTOPEN = 1011;
inline constexpr std::int32_t ERROR_CANTREAD = 1012;
inline constexpr std::int32_t ERROR_CANTWRITE = 1013;
inline constexpr std::int32_t ERROR_KEY_DELETED = 1018;

// The system's text for an error code, as people read it ("Access is denied."); for a code
// without a text of its own, "Error N.".
std::wstring ErrorText(std::int32_t code);

// The last-error value of the calling thread (each thread has its own; starts at 0).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t value);

// Saves the calling thread's last-error value and puts it back when it goes out of scope.
class CPreserveLastError {
 public:
  CPreserveLastError() : m_saved(GetLastError()) {}
  ~CPreserveLastError() { SetLastError(m_saved); }
  CPreserveLastError(const CPreserveLastError&) = delete;
  CPreserveLastError& operator=(const CPreserveLastError&) = delete;

 private:
  std::uint32_t m_saved;
};

}  // namespace platform
