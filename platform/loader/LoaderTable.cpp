/*
 * Holds one process-wide map from library and function name to address, guarded by a mutex.
 * ProvideFunction and WithdrawFunction lower the library name themselves, while FindProvided
 * expects it lowered already; function names stay case-sensitive.
 */
#include "platform/loader/LoaderTable.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct Table {
  std::mutex lock;
  std::map<std::pair<std::wstring, std::string>, void*> provided;
};

Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

}  // namespace

std::wstring LowerLibraryName(std::wstring_view s) {
  std::wstring out(s);
  // Only A to Z change, whatever the locale: "Shell32.DLL" becomes "shell32.dll".
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

bool FindProvided(const std::wstring& library, std::string_view name, void** function) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.provided.find({library, std::string(name)});
  if (it == t.provided.end()) return false;
  *function = it->second;
  return true;
}

void ProvideFunction(std::wstring_view library, std::string_view name, void* function) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // Replaces an earlier entry, so a single withdrawal removes the name and does not bring the
  // previous function back.
  t.provided[{LowerLibraryName(library), std::string(name)}] = function;
}

void WithdrawFunction(std::wstring_view library, std::string_view name) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.provided.erase({LowerLibraryName(library), std::string(name)});
}

}  // namespace platform
