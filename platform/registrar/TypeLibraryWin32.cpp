#include "platform/registrar/TypeLibrary.h"

#include <oleauto.h>

namespace platform::registrar {

namespace {

// The library's locale as the module's library declares it, and this build's system kind.
constexpr LCID kLibraryLocale = 0;
constexpr SYSKIND kSystemKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

} // namespace

HRESULT RegisterTypeLibrary(const TypeLibraryDescription&, const std::wstring& modulePath, bool perUser)
{
    ITypeLib* library = nullptr;
    HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr))
        return hr;
    std::wstring folder = modulePath.substr(0, modulePath.find_last_of(L"\\/") + 1);
    hr = perUser ? ::RegisterTypeLibForUser(library, const_cast<wchar_t*>(modulePath.c_str()), folder.data())
                 : ::RegisterTypeLib(library, modulePath.c_str(), folder.c_str());
    library->Release();
    return hr;
}

HRESULT UnregisterTypeLibrary(const TypeLibraryDescription& library, bool perUser)
{
    const HRESULT hr =
        perUser ? ::UnRegisterTypeLibForUser(library.libid, library.major, library.minor, kLibraryLocale, kSystemKind)
                : ::UnRegisterTypeLib(library.libid, library.major, library.minor, kLibraryLocale, kSystemKind);
    // Nothing registered is nothing to remove.
    return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}

} // namespace platform::registrar
