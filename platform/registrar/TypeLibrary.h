#pragma once
// Type-library registration: the keys under TypeLib and Interface that make a module's type
// library and its interfaces known.
//
// On Windows the library is the module file's own (its resource "TYPELIB" 1), loaded and
// registered by the system (RegisterTypeLib, RegisterTypeLibForUser). Here no file holds a
// library: the keys that registration writes are written from the library's description:
//   TypeLib\{libid}\<major>.<minor>            = help string
//       0\win32 = module path, FLAGS = "0", HELPDIR = the module's folder
//   Interface\{iid}                            = interface name, for each interface
//       ProxyStubClsid, ProxyStubClsid32       = the automation marshaller
//       TypeLib = {libid}, with the value Version = "<major>.<minor>"
#include <string>
#include <vector>

#include "platform/com/Types.h"
#ifndef _WIN32
#include "platform/com/Guid.h"
#endif

namespace platform::registrar {

struct TypeLibraryItem {
    enum class Kind { Interface, CoClass } kind;
    const wchar_t* name;
    GUID guid;
    const wchar_t* helpString;
    const wchar_t* implements; // the interface a class implements; the base of an interface
};

struct TypeLibraryDescription {
    const wchar_t* name;
    GUID libid;
    unsigned short major, minor;
    const wchar_t* helpString;
    std::vector<TypeLibraryItem> items;
};

// Registers the library of the module at modulePath (under the user's classes when perUser).
HRESULT RegisterTypeLibrary(const TypeLibraryDescription& library, const std::wstring& modulePath, bool perUser);
// Removes what registration wrote; S_OK when there was nothing to remove.
HRESULT UnregisterTypeLibrary(const TypeLibraryDescription& library, bool perUser);

} // namespace platform::registrar
