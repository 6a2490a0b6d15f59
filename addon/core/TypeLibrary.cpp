#include "addon/core/TypeLibrary.h"

#include "addon/core/ClassIds.h"
#include "addon/core/RegistryWrites.h"
#include "platform/registry/Registry.h"

namespace vantro {

namespace {

using platform::com::GuidToString;

// Dual interfaces are marshalled by the system's type-library marshaller.
const wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

platform::HKEY ClassesRoot(bool perUser, platform::CRegKey& holder, bool create)
{
    if (!perUser)
        return HKEY_CLASSES_ROOT;
    platform::LSTATUS s = create ? holder.Create(HKEY_CURRENT_USER, L"Software\\Classes")
                       : holder.Open(HKEY_CURRENT_USER, L"Software\\Classes");
    return s == ERROR_SUCCESS ? holder.get() : nullptr;
}

std::wstring Version(const TypeLibraryDescription& lib)
{
    return std::to_wstring(lib.major) + L"." + std::to_wstring(lib.minor);
}

} // namespace

const TypeLibraryDescription& VantroTypeLibrary()
{
    static const TypeLibraryDescription library{
        L"VantroLib", LIBID_VantroLib, 1, 0, L"Vantro 1.0 Type Library",
        {
            {TypeLibraryItem::Kind::Interface, L"IVantroHelper", IID_IVantroHelper, L"IVantroHelper Interface", L"IDispatch"},
            {TypeLibraryItem::Kind::Interface, L"IVantroBand", IID_IVantroBand, L"IVantroBand Interface", L"IDispatch"},
            {TypeLibraryItem::Kind::CoClass, L"VantroHelper", CLSID_VantroHelper, L"VantroHelper Class", L"IVantroHelper"},
            {TypeLibraryItem::Kind::CoClass, L"VantroBand", CLSID_VantroBand, L"VantroBand Class", L"IVantroBand"},
        }};
    return library;
}

HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser)
{
    const auto& lib = VantroTypeLibrary();
    platform::CRegKey holder;
    platform::HKEY root = ClassesRoot(perUser, holder, true);
    if (!root)
        return E_ACCESSDENIED;
    const std::wstring libid = GuidToString(lib.libid, true);
    const std::wstring base = L"TypeLib\\" + libid + L"\\" + Version(lib);
    const std::wstring folder = modulePath.substr(0, modulePath.find_last_of(L'/') + 1);
    platform::LSTATUS s = WriteRegistryString(root, base, L"", lib.helpString);
    if (s == ERROR_SUCCESS)
        s = WriteRegistryString(root, base + L"\\0\\win32", L"", modulePath);
    if (s == ERROR_SUCCESS)
        s = WriteRegistryString(root, base + L"\\FLAGS", L"", L"0");
    if (s == ERROR_SUCCESS)
        s = WriteRegistryString(root, base + L"\\HELPDIR", L"", folder);
    for (const auto& item : lib.items) {
        if (s != ERROR_SUCCESS || item.kind != TypeLibraryItem::Kind::Interface)
            continue;
        const std::wstring key = L"Interface\\" + GuidToString(item.guid, true);
        s = WriteRegistryString(root, key, L"", item.name);
        if (s == ERROR_SUCCESS)
            s = WriteRegistryString(root, key + L"\\ProxyStubClsid", L"", kOleAutomationProxy);
        if (s == ERROR_SUCCESS)
            s = WriteRegistryString(root, key + L"\\ProxyStubClsid32", L"", kOleAutomationProxy);
        if (s == ERROR_SUCCESS)
            s = WriteRegistryString(root, key + L"\\TypeLib", L"", libid);
        if (s == ERROR_SUCCESS)
            s = WriteRegistryString(root, key + L"\\TypeLib", L"Version", Version(lib));
    }
    return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(s));
}

HRESULT UnregisterTypeLibrary(bool perUser)
{
    const auto& lib = VantroTypeLibrary();
    platform::CRegKey holder;
    platform::HKEY root = ClassesRoot(perUser, holder, false);
    if (!root)
        return S_OK;
    for (const auto& item : lib.items)
        if (item.kind == TypeLibraryItem::Kind::Interface)
            platform::RegDeleteTree(root, L"Interface\\" + GuidToString(item.guid, true));
    const std::wstring libKey = L"TypeLib\\" + GuidToString(lib.libid, true);
    platform::RegDeleteTree(root, libKey + L"\\" + Version(lib));
    DeleteKeyIfEmpty(root, libKey);
    return S_OK;
}

} // namespace vantro
