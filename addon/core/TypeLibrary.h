#pragma once
// The module's type library VantroLib 1.0: its two dual interfaces and two classes, and its
// registration under TypeLib and Interface (platform/registrar/TypeLibrary.h).
#include <string>

#include "platform/registrar/TypeLibrary.h"

namespace vantro {

using platform::registrar::TypeLibraryDescription;
using platform::registrar::TypeLibraryItem;

const TypeLibraryDescription& VantroTypeLibrary();

// Writes the library's keys (under the user's classes when perUser).
HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser);
HRESULT UnregisterTypeLibrary(bool perUser);

} // namespace vantro
