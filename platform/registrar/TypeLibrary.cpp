/*
 * Writes and removes the registry keys that describe a type library and its interfaces, working
 * from a description instead of a library file. Both entry points first pick a classes root, then
 * build key paths below it from the same GUID and version text, so removal finds what registration
 * wrote. Registration stops writing at the first failure and returns it, leaving earlier keys in
 * place.
 */
#include "platform/registrar/TypeLibrary.h"

#include "platform/registry/Registry.h"

namespace platform::registrar {

namespace {

using platform::com::GuidToString;

// Dual interfaces are marshalled by the system's type-library marshaller.
const wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

// The per-user handle belongs to holder, which must outlive every use of the result. With create
// false a missing classes key gives null, so unregistering does not make one.
HKEY ClassesRoot(bool perUser, CRegKey& holder, bool create)
{
    if (!perUser)
        return HKEY_CLASSES_ROOT;
    LSTATUS s = create ? holder.Create(HKEY_CURRENT_USER, L"Software\\Classes")
                       : holder.Open(HKEY_CURRENT_USER, L"Software\\Classes");
    return s == ERROR_SUCCESS ? holder.get() : nullptr;
}

std::wstring Version(const TypeLibraryDescription& lib)
{
    return std::to_wstring(lib.major) + L"." + std::to_wstring(lib.minor);
}

LSTATUS WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    CRegKey handle;
    LSTATUS s = handle.Create(root, key);
    return s == ERROR_SUCCESS ? RegSetString(handle.get(), name, value) : s;
}

// Only subkeys count: with versions 1.0 and 2.0 registered, removing 1.0 leaves the library key
// because 2.0 is still below it.
void DeleteKeyIfEmpty(HKEY root, const std::wstring& key)
{
    CRegKey handle;
    std::vector<std::wstring> left;
    if (handle.Open(root, key) != ERROR_SUCCESS || RegEnumKeys(handle.get(), &left) != ERROR_SUCCESS || !left.empty())
        return;
    handle.Close();
    RegDeleteTree(root, key);
}

} // namespace

HRESULT RegisterTypeLibrary(const TypeLibraryDescription& lib, const std::wstring& modulePath, bool perUser)
{
    CRegKey holder;
    HKEY root = ClassesRoot(perUser, holder, true);
    if (!root)
        return E_ACCESSDENIED;
    const std::wstring libid = GuidToString(lib.libid, true);
    const std::wstring base = L"TypeLib\\" + libid + L"\\" + Version(lib);
    // The folder keeps its trailing slash: "/opt/app/lib.so" gives "/opt/app/". Without a slash,
    // npos + 1 wraps to 0 and the folder is empty.
    const std::wstring folder = modulePath.substr(0, modulePath.find_last_of(L'/') + 1);
    LSTATUS s = WriteString(root, base, L"", lib.helpString);
    if (s == ERROR_SUCCESS)
        s = WriteString(root, base + L"\\0\\win32", L"", modulePath);
    if (s == ERROR_SUCCESS)
        s = WriteString(root, base + L"\\FLAGS", L"", L"0");
    if (s == ERROR_SUCCESS)
        s = WriteString(root, base + L"\\HELPDIR", L"", folder);
    for (const auto& item : lib.items) {
        // After a failure the remaining items fall through here, so s keeps the first error.
        // Classes get no keys of their own.
        if (s != ERROR_SUCCESS || item.kind != TypeLibraryItem::Kind::Interface)
            continue;
        const std::wstring key = L"Interface\\" + GuidToString(item.guid, true);
        s = WriteString(root, key, L"", item.name);
        if (s == ERROR_SUCCESS)
            s = WriteString(root, key + L"\\ProxyStubClsid", L"", kOleAutomationProxy);
        if (s == ERROR_SUCCESS)
            s = WriteString(root, key + L"\\ProxyStubClsid32", L"", kOleAutomationProxy);
        if (s == ERROR_SUCCESS)
            s = WriteString(root, key + L"\\TypeLib", L"", libid);
        if (s == ERROR_SUCCESS)
            s = WriteString(root, key + L"\\TypeLib", L"Version", Version(lib));
    }
    return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(s));
}

HRESULT UnregisterTypeLibrary(const TypeLibraryDescription& lib, bool perUser)
{
    CRegKey holder;
    HKEY root = ClassesRoot(perUser, holder, false);
    if (!root)
        return S_OK;
    for (const auto& item : lib.items)
        if (item.kind == TypeLibraryItem::Kind::Interface)
            RegDeleteTree(root, L"Interface\\" + GuidToString(item.guid, true));
    const std::wstring libKey = L"TypeLib\\" + GuidToString(lib.libid, true);
    // The version key goes first, since it is itself a subkey that would make the library key
    // count as not empty.
    RegDeleteTree(root, libKey + L"\\" + Version(lib));
    DeleteKeyIfEmpty(root, libKey);
    return S_OK;
}

} // namespace platform::registrar
