#include "platform/loader/Loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/error/LastError.h"
#include "platform/shell/Shell.h"

struct platform::LoadedLibrary {
  std::wstring name;  // lower case
};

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
  std::map<std::wstring, bool> resident;
  std::map<std::wstring, LoadedLibrary*> moduleHandles;  // kept for the life of the process
};

Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

void* BuiltIn(const std::wstring& library, std::string_view name) {
  if (library == L"shell32.dll") {
    if (name == "SHGetFolderPathW") return reinterpret_cast<void*>(&SHGetFolderPathW);
  }
  return nullptr;
}

}  // namespace

HMODULE LoadLibrary(std::wstring_view name) {
  if (name.empty() || name.find_first_of(L"/\\") != std::wstring_view::npos ||
      name.find(L'\0') != std::wstring_view::npos) {
    SetLastError(static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    return nullptr;
  }
  return new LoadedLibrary{Lower(name)};
}

void* GetProcAddress(HMODULE library, std::string_view name) {
  if (!library || name.empty()) {
    SetLastError(static_cast<std::uint32_t>(library ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE));
    return nullptr;
  }
  {
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.provided.find({library->name, std::string(name)});
    if (it != t.provided.end()) {
      if (!it->second) SetLastError(static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
      return it->second;
    }
  }
  if (void* fn = BuiltIn(library->name, name)) return fn;
  const std::string symbol(name);
  if (void* fn = ::dlsym(RTLD_DEFAULT, symbol.c_str())) return fn;
  SetLastError(static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  return nullptr;
}

bool FreeLibrary(HMODULE library) {
  if (!library) return false;
  delete library;
  return true;
}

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

void MarkLibraryLoaded(std::wstring_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.resident[Lower(name)] = true;
}

void MarkLibraryUnloaded(std::wstring_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.resident.erase(Lower(name));
}

HMODULE GetModuleHandle(std::wstring_view name) {
  const std::wstring key = Lower(name);
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.resident.count(key)) {
    SetLastError(static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    return nullptr;
  }
  LoadedLibrary*& h = t.moduleHandles[key];
  if (!h) h = new LoadedLibrary{key};
  return h;
}

}  // namespace platform
