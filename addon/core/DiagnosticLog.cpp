/*
 * Turns each log call into one line appended to a file and a copy for the debug output. WriteEntry
 * holds the lock while SetSource stores the call's location and Info formats and writes the entry,
 * so entries of different threads do not mix. The settings are guarded by the same lock and are
 * first read from the environment when the module loads.
 */
#include "addon/core/DiagnosticLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "platform/error/LastError.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

namespace vantro {

DiagnosticLog& DiagnosticLog::Instance() {
  // Never destroyed: log calls from other static objects' destructors stay safe.
  static DiagnosticLog* log = new DiagnosticLog();
  return *log;
}

DiagnosticLog::DiagnosticLog() { ConfigureFromEnvironment(); }

namespace {
// The log exists from the moment the module is loaded, before any helper object.
[[maybe_unused]] DiagnosticLog& g_logAtLoad = DiagnosticLog::Instance();
}  // namespace

void DiagnosticLog::ConfigureFromEnvironment() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Earlier settings are dropped first, so an unset or malformed level leaves the log off. "3"
  // gives level 3, while "3x" stops strtol at the x and keeps level 0.
  m_level = kLevelOff;
  m_path.clear();
  if (const char* level = std::getenv("VANTRO_LOG_LEVEL"); level && *level) {
    char* end = nullptr;
    long v = std::strtol(level, &end, 10);
    if (end && *end == '\0') m_level = static_cast<std::int32_t>(v);
  }
  if (const char* file = std::getenv("VANTRO_LOG_FILE"); file && *file) m_path = platform::NarrowToWide(file);
}

void DiagnosticLog::SetLevel(std::int32_t level) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_level = level;
}

std::int32_t DiagnosticLog::GetLevel() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level;
}

void DiagnosticLog::SetPath(std::wstring path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_path = std::move(path);
}

std::wstring DiagnosticLog::GetPath() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_path;
}

void DiagnosticLog::SetDebugOutput(std::function<void(const std::wstring&)> output) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_debugOutput = std::move(output);
}

void DiagnosticLog::WriteEntry(const char* sourceFile, int sourceLine, const wchar_t* format,
                               std::span<const platform::FormatArg> args) {
  std::lock_guard<std::mutex> guard(m_lock);
  SetSource(sourceFile, sourceLine);
  Info(format, args);
}

void DiagnosticLog::SetSource(const char* sourceFile, int sourceLine) {
  m_sourceLine = sourceLine;
  // "addon/core/Module.cpp" has its last separator at index 10 and leaves "Module.cpp"; a null
  // name becomes an empty one.
  std::string_view name = sourceFile ? sourceFile : "";
  // Keep only the file name: everything up to the last directory separator goes.
  if (auto cut = name.find_last_of("\\/"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.size() > kMaxPath) name = name.substr(0, kMaxPath);
  m_sourceFile.assign(name);
}

void DiagnosticLog::Info(const wchar_t* format, std::span<const platform::FormatArg> args) {
  // The level is matched, not used as a threshold: 1 or 4 writes nothing.
  if (m_level != kLevelEntries && m_level != kLevelSource) return;
  platform::CPreserveLastError preserve;
  // Restores errno on each return from here on, since the file calls below may change it.
  struct CPreserveErrno {
    int saved = errno;
    ~CPreserveErrno() { errno = saved; }
  } preserveErrno;

  std::wstring message = platform::FormatWide(format ? format : L"", args, kMaxMessage);
  for (wchar_t& c : message)
    if (c == L'\r' || c == L'\n') c = L'|';

  // Without a path the debug output gets nothing either.
  if (m_path.empty()) return;
  std::FILE* file = std::fopen(platform::WideToNarrow(m_path).c_str(), "ab");
  if (!file) return;

  char time[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (platform::LocalTime(now, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);

  const std::string levelName = platform::WideToNarrow(L"Info");
  const std::string text = platform::WideToNarrow(message);
  std::string line;
  // The 48 covers the rest of the line: 19 characters of time, 4 of level name, at most 11 of line
  // number and 7 of separators and line end, 41 in all.
  line.reserve(text.size() + m_sourceFile.size() + 48);
  line += time;
  line += '\t';
  line += levelName;
  line += '\t';
  if (m_level == kLevelSource) {
    line += m_sourceFile;
    line += ", ";
    line += std::to_string(m_sourceLine);
    line += '\t';
  }
  line += text;
  line += "\r\n";
  std::fwrite(line.data(), 1, line.size(), file);

  std::wstring debugText = message + L"\r\n";
  // A message of 1024 characters loses its line end here, but only in this copy.
  if (debugText.size() > kMaxMessage) debugText.resize(kMaxMessage);
  if (m_debugOutput) {
    // Runs with m_lock held, so the function must not log or call the setters: the mutex is not
    // recursive.
    m_debugOutput(debugText);
  } else {
    const std::string narrow = platform::WideToNarrow(debugText);
    ssize_t ignored = ::write(STDERR_FILENO, narrow.data(), narrow.size());
    (void)ignored;
  }
  std::fclose(file);
}

}  // namespace vantro
