#include "platform/registrar/TypeLibrary.h"

#include <oleauto.h>

#include <string>

namespace platform::registrar {

namespace {

// The library's locale as the module's library declares it, and this build's system kind.
constexpr LCID kLibraryLocale = 0;
constexpr SYSKIND kSystemKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

// For its lifetime, HKEY_CLASSES_ROOT of this process stands for the user's classes
// (HKCU\Software\Classes), as setup programs register per user. This works on every version of
// Windows (RegisterTypeLibForUser came with Vista) and under Wine, whose RegisterTypeLibForUser
// registers for the whole machine.
class CUserClassesAsRoot {
public:
    explicit CUserClassesAsRoot(bool perUser)
    {
        if (!perUser)
            return;
        m_status = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &m_classes, nullptr);
        if (m_status == ERROR_SUCCESS)
            m_status = ::RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes);
        m_overridden = m_status == ERROR_SUCCESS;
    }
    ~CUserClassesAsRoot()
    {
        if (m_overridden)
            ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (m_classes)
            ::RegCloseKey(m_classes);
    }
    CUserClassesAsRoot(const CUserClassesAsRoot&) = delete;
    CUserClassesAsRoot& operator=(const CUserClassesAsRoot&) = delete;
    LSTATUS Status() const { return m_status; }

private:
    HKEY m_classes = nullptr;
    LSTATUS m_status = ERROR_SUCCESS;
    bool m_overridden = false;
};

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[39] = {};
    ::StringFromGUID2(guid, text, 39);
    return text;
}

} // namespace

HRESULT RegisterTypeLibrary(const TypeLibraryDescription&, const std::wstring& modulePath, bool perUser)
{
    ITypeLib* library = nullptr;
    HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr))
        return hr;
    std::wstring path = modulePath;
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    {
        CUserClassesAsRoot classes(perUser);
        hr = classes.Status() == ERROR_SUCCESS ? ::RegisterTypeLib(library, path.data(), folder.data())
                                               : HRESULT_FROM_WIN32(classes.Status());
    }
    library->Release();
    return hr;
}

HRESULT UnregisterTypeLibrary(const TypeLibraryDescription& library, bool perUser)
{
    CUserClassesAsRoot classes(perUser);
    if (classes.Status() != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(classes.Status());
    // Nothing registered is nothing to remove.
    const std::wstring version = L"TypeLib\\" + GuidText(library.libid) + L"\\" + std::to_wstring(library.major) +
                                 L"." + std::to_wstring(library.minor);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return S_OK;
    ::RegCloseKey(key);
    return ::UnRegisterTypeLib(library.libid, library.major, library.minor, kLibraryLocale, kSystemKind);
}

} // namespace platform::registrar
