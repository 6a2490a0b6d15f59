/*
 * Keeps one error value per thread and turns error codes into readable text. The two halves are
 * independent: ErrorText describes the code it is given and neither reads nor changes the stored
 * value, so a caller passes in what GetLastError returned.
 */
#include "platform/error/LastError.h"

namespace platform {
namespace {
// Being thread_local, a value set on one thread never shows on another, and no lock is needed. It
// keeps its value until the next SetLastError; reading does not reset it.
thread_local std::uint32_t t_lastError = 0;
}

std::uint32_t GetLastError() { return t_lastError; }
void SetLastError(std::uint32_t value) { t_lastError = value; }

std::wstring ErrorText(std::int32_t code) {
  switch (code) {
    case ERROR_SUCCESS: return L"The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return L"The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return L"The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return L"Access is denied.";
    case ERROR_INVALID_HANDLE: return L"The handle is invalid.";
    case ERROR_OUTOFMEMORY: return L"Not enough storage is available to complete this operation.";
    case ERROR_WRITE_FAULT: return L"The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return L"The system cannot read from the specified device.";
    case ERROR_INVALID_PARAMETER: return L"The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER: return L"The data area passed to a system call is too small.";
    case ERROR_MOD_NOT_FOUND: return L"The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return L"The specified procedure could not be found.";
    case ERROR_ALREADY_EXISTS: return L"Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return L"The filename or extension is too long.";
    case ERROR_MORE_DATA: return L"More data is available.";
    case ERROR_NO_MORE_ITEMS: return L"No more data is available.";
    case ERROR_BADDB: return L"The configuration registry database is corrupt.";
    case ERROR_BADKEY: return L"The configuration registry key is invalid.";
    case ERROR_CANTOPEN: return L"The configuration registry key could not be opened.";
    case ERROR_CANTREAD: return L"The configuration registry key could not be read.";
    case ERROR_CANTWRITE: return L"The configuration registry key could not be written.";
    case ERROR_KEY_DELETED:
      return L"Illegal operation attempted on a registry key that has been marked for deletion.";
    // Keeps the number visible for codes not listed: 5000 gives "Error 5000." and -1 gives "Error
    // -1.".
    default: return L"Error " + std::to_wstring(code) + L".";
  }
}

}  // namespace platform
