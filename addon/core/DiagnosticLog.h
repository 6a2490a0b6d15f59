#pragma once
// The developer's log: one process-wide object that appends time-stamped lines to a file and
// copies each message to the debugger output (standard error here). Off (level 0, no path) in
// the delivered add-on; a developer turns it on with the environment variables
// VANTRO_LOG_LEVEL (2 entries, 3 entries with source file and line) and VANTRO_LOG_FILE.
//
// Call sites use the macro, which records their own file and line:
//
//   VANTRO_LOG_INFO(L"CheckPage>> retrieved offers amount: %d", count);
//
// The format follows the Windows wide formatting conventions ("%s" wide string, "%S" narrow
// string, "%d", "%u", "%x"); see platform/text/Format.h. Messages are prefixed with the routine
// that writes them ("CheckPage>> ..."). A message longer than 1024 characters is cut; CR and LF
// become "|". Logging never changes the caller's last-error value.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "platform/text/Format.h"

#define VANTRO_LOG_INFO(...) ::vantro::DiagnosticLog::Instance().Write(__FILE__, __LINE__, __VA_ARGS__)

namespace vantro {

class DiagnosticLog {
 public:
  static constexpr std::int32_t kLevelOff = 0;
  static constexpr std::int32_t kLevelEntries = 2;
  static constexpr std::int32_t kLevelSource = 3;
  static constexpr std::size_t kMaxMessage = 1024;
  static constexpr std::size_t kMaxPath = 259;

  // The one log of the process.
  static DiagnosticLog& Instance();

  // One log call: takes the lock, records the source location, writes the entry (when the
  // level is 2 or 3) and releases the lock.
  template <class... Args>
  void Write(const char* sourceFile, int sourceLine, const wchar_t* format, const Args&... args) {
    const platform::FormatArg list[sizeof...(Args) + 1] = {platform::FormatArg(args)..., platform::FormatArg()};
    WriteEntry(sourceFile, sourceLine, format, std::span<const platform::FormatArg>(list, sizeof...(Args)));
  }
  void WriteEntry(const char* sourceFile, int sourceLine, const wchar_t* format,
                  std::span<const platform::FormatArg> args);

  // Developer settings. The constructor reads VANTRO_LOG_LEVEL and VANTRO_LOG_FILE; these
  // change them afterwards (tests, a developer's own build).
  void ConfigureFromEnvironment();
  void SetLevel(std::int32_t level);
  std::int32_t GetLevel();
  void SetPath(std::wstring path);
  std::wstring GetPath();

  // Replaces the debugger output (standard error) for tests; an empty function restores it.
  void SetDebugOutput(std::function<void(const std::wstring&)> output);

  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

 private:
  DiagnosticLog();
  ~DiagnosticLog() = default;

  // The two steps of a log call; both run with m_lock held.
  void SetSource(const char* sourceFile, int sourceLine);
  void Info(const wchar_t* format, std::span<const platform::FormatArg> args);

  std::mutex m_lock;
  std::wstring m_path;
  std::int32_t m_level = kLevelOff;
  std::string m_sourceFile;
  std::int32_t m_sourceLine = 0;
  std::function<void(const std::wstring&)> m_debugOutput;
};

}  // namespace vantro
