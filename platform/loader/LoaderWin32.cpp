#include "platform/loader/Loader.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::wstring Lower(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

struct Table {
  std::mutex lock;
  std::map<std::pair<std::wstring, std::string>, void*> provided;
};

Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

// The file name of a loaded module, lower case ("shell32.dll").
std::wstring ModuleName(HMODULE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      std::wstring full(path.data(), length);
      const std::size_t slash = full.find_last_of(L"\\/");
      return Lower(slash == std::wstring::npos ? full : full.substr(slash + 1));
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

bool PlainName(std::wstring_view name) {
  return !name.empty() && name.find_first_of(L"/\\:") == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

}  // namespace

HMODULE LoadLibrary(std::wstring_view name) {
  if (!PlainName(name)) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A system library is looked for in the system folder only, never beside the program.
  return ::LoadLibraryExW(std::wstring(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* GetProcAddress(HMODULE library, std::string_view name) {
  if (!library || name.empty()) {
    ::SetLastError(library ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  {
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.provided.empty()) {
      auto it = t.provided.find({ModuleName(library), std::string(name)});
      if (it != t.provided.end()) {
        if (!it->second) ::SetLastError(ERROR_PROC_NOT_FOUND);
        return it->second;
      }
    }
  }
  return reinterpret_cast<void*>(::GetProcAddress(library, std::string(name).c_str()));
}

bool FreeLibrary(HMODULE library) { return library && ::FreeLibrary(library); }

void ProvideFunction(std::wstring_view library, std::string_view name, void* function) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.provided[{Lower(library), std::string(name)}] = function;
}

void WithdrawFunction(std::wstring_view library, std::string_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.provided.erase({Lower(library), std::string(name)});
}

// The system knows which libraries are in the process.
void MarkLibraryLoaded(std::wstring_view) {}
void MarkLibraryUnloaded(std::wstring_view) {}

HMODULE GetModuleHandle(std::wstring_view name) {
  if (!PlainName(name)) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ::GetModuleHandleW(std::wstring(name).c_str());
}

}  // namespace platform
