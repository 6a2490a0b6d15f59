#pragma once
// The module's type library VantroLib 1.0: its two dual interfaces and two classes, and its
// registration under TypeLib and Interface as type-library registration writes it.
#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace vantro {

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

const TypeLibraryDescription& VantroTypeLibrary();

// Writes the library's keys (under the user's classes when perUser).
HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser);
HRESULT UnregisterTypeLibrary(bool perUser);

} // namespace vantro
