/*
 * Resolves function names to addresses without loading a file: a handle is a heap object that
 * holds a lower-case library name. GetProcAddress asks the table of provided functions first, then
 * the built-ins, then the symbols visible in the process. Residency is kept apart from this, in a
 * locked table that MarkLibraryLoaded and MarkLibraryUnloaded edit and GetModuleHandle reads.
 */
#include "platform/loader/Loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/error/LastError.h"
#include "platform/loader/LoaderTable.h"
#include "platform/shell/Shell.h"

struct platform::LoadedLibrary {
  std::wstring name;  // lower case
};

namespace platform {
namespace {

struct Table {
  std::mutex lock;
  std::map<std::wstring, bool> resident;
  std::map<std::wstring, LoadedLibrary*> moduleHandles;  // kept for the life of the process
};

Table& GetTable() {
  // Never deleted, so the mutex and maps stay usable for code that runs during static destruction.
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
  return new LoadedLibrary{LowerLibraryName(name)};
}

void* GetProcAddress(HMODULE library, std::string_view name) {
  if (!library || name.empty()) {
    SetLastError(static_cast<std::uint32_t>(library ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE));
    return nullptr;
  }
  // A provided null ends the search here, before the built-ins or dlsym could answer.
  if (void* provided = nullptr; FindProvided(library->name, name, &provided)) {
    if (!provided) SetLastError(static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
    return provided;
  }
  if (void* fn = BuiltIn(library->name, name)) return fn;
  const std::string symbol(name);
  // The search covers the global symbol scope, so the library name in the handle has no influence
  // on this step.
  if (void* fn = ::dlsym(RTLD_DEFAULT, symbol.c_str())) return fn;
  SetLastError(static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  return nullptr;
}

bool FreeLibrary(HMODULE library) {
  if (!library) return false;
  delete library;
  return true;
}

void MarkLibraryLoaded(std::wstring_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.resident[LowerLibraryName(name)] = true;
}

void MarkLibraryUnloaded(std::wstring_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.resident.erase(LowerLibraryName(name));
}

HMODULE GetModuleHandle(std::wstring_view name) {
  const std::wstring key = LowerLibraryName(name);
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.resident.count(key)) {
    SetLastError(static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    return nullptr;
  }
  // The handle entry survives MarkLibraryUnloaded, which erases only from resident, so a library
  // marked again gets the same pointer.
  LoadedLibrary*& h = t.moduleHandles[key];
  if (!h) h = new LoadedLibrary{key};
  return h;
}

}  // namespace platform
