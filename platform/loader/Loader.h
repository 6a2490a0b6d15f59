#pragma once
// Run-time lookup of named functions, in the shape of LoadLibrary/GetProcAddress. The
// "libraries" are names ("shell32.dll", "ieframe.dll"); their functions come from, in order:
//   1. functions this process provides with ProvideFunction (a null function hides a name);
//   2. the built-in "shell32.dll" function SHGetFolderPathW (platform/shell);
//   3. a symbol of that name exported by the host executable (extern "C", linked with
//      ENABLE_EXPORTS), which is how a host program provides functions to a module it loads.
#include <cstdint>
#include <string>
#include <string_view>

#ifdef _WIN32
// The system's loader: HMODULE is its handle, LoadLibraryExW (from the system folder only)
// and GetProcAddress find the functions; functions provided with ProvideFunction come first.
// (LoadLibrary and GetModuleHandle are the platform's W macros there, also for these names.)
#include <windows.h>

namespace platform {
using ::HMODULE;
}  // namespace platform
#else
namespace platform {
struct LoadedLibrary;
using HMODULE = LoadedLibrary*;
}  // namespace platform
#endif

namespace platform {

// A handle for the library name (any plain file name; null with ERROR_MOD_NOT_FOUND for an
// empty name or one with a path in it). Release with FreeLibrary.
HMODULE LoadLibrary(std::wstring_view name);
// The function, or null with ERROR_PROC_NOT_FOUND.
void* GetProcAddress(HMODULE library, std::string_view name);
bool FreeLibrary(HMODULE library);

// Makes `function` the answer for `name` in `library` in this process; nullptr hides the
// name (also from the built-ins and the host's exports).
void ProvideFunction(std::wstring_view library, std::string_view name, void* function);
// Takes back what ProvideFunction set, so the name resolves as before.
void WithdrawFunction(std::wstring_view library, std::string_view name);

// Libraries that are resident in the process, as the platform's GetModuleHandle sees them:
// a stand-in that plays a system library marks it loaded while it is "in the process".
// GetModuleHandle gives a handle for a resident library (never to be freed; it stays usable
// after the library leaves, its functions then resolve as for any other name), else null
// with ERROR_MOD_NOT_FOUND.
void MarkLibraryLoaded(std::wstring_view name);
void MarkLibraryUnloaded(std::wstring_view name);
HMODULE GetModuleHandle(std::wstring_view name);

// Typed form of GetProcAddress.
template <class Fn>
Fn GetProc(HMODULE library, std::string_view name) {
  return reinterpret_cast<Fn>(GetProcAddress(library, name));
}

// Provides a function for the lifetime of the object (tests).
class CProvidedFunction {
 public:
  CProvidedFunction(std::wstring_view library, std::string_view name, void* function)
      : m_library(library), m_name(name) {
    ProvideFunction(m_library, m_name, function);
  }
  ~CProvidedFunction() { WithdrawFunction(m_library, m_name); }
  CProvidedFunction(const CProvidedFunction&) = delete;
  CProvidedFunction& operator=(const CProvidedFunction&) = delete;

 private:
  std::wstring m_library;
  std::string m_name;
};

}  // namespace platform
