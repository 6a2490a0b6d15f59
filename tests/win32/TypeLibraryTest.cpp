// The module's type library (widl's, in the resource DLL as TYPELIB 1), registered and
// removed through the system's type-library registration.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "platform/registrar/TypeLibrary.h"
#include "platform/registry/Registry.h"
#include "tests/win32/RegistryQuery.h"

namespace {

// What the add-on's description says (addon/core/TypeLibrary.cpp); on Windows only the
// library's GUID and version are taken from it, the rest comes from the library itself.
struct Item {
    const wchar_t* guid;
    const wchar_t* name;
    const wchar_t* helpString;
    // Decides what the registry must hold: a dispatch interface gets an Interface key, a coclass
    // must not.
    TYPEKIND kind;
};
const wchar_t kLibid[] = L"{C7E2A9F1-5B3D-4A60-9F18-2D4B6E8C0A71}";
// The library must contain exactly these items, as their number is compared with its type count.
// The first entry has to remain a dispatch interface, because the per-user test looks for its
// Interface key.
const Item kItems[] = {
    {L"{A83F0D52-6C7E-4B19-9D24-E5B1C0F7A3D8}", L"IVantroHelper", L"IVantroHelper Interface", TKIND_DISPATCH},
    {L"{D94B1C36-7E28-4F5A-B3C1-6A0E2F8D4B95}", L"IVantroBand", L"IVantroBand Interface", TKIND_DISPATCH},
    {L"{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}", L"VantroHelper", L"VantroHelper Class", TKIND_COCLASS},
    {L"{4AB3A2EF-0A18-4191-9E53-5E0434404282}", L"VantroBand", L"VantroBand Class", TKIND_COCLASS},
};

GUID Guid(const wchar_t* text)
{
    GUID guid{};
    ::CLSIDFromString(text, &guid);
    return guid;
}

// Built on the first call and shared by registration and removal, so both name the same GUID and
// version. The item list is empty, yet interface names are expected in the registry: they have to
// come from the DLL.
const platform::registrar::TypeLibraryDescription& Description()
{
    static const platform::registrar::TypeLibraryDescription library{L"VantroLib", Guid(kLibid), 1, 0,
                                                                     L"Vantro 1.0 Type Library", {}};
    return library;
}

std::wstring DllPath()
{
    // Loaded by bare name, so the loader's search order finds the DLL and the full path is then
    // asked of the module.
    HMODULE dll = ::LoadLibraryW(L"VantroResources.dll");
    // Zero-filled, so a failed load returns an empty path, which SetUp turns into a failure.
    wchar_t path[MAX_PATH] = {};
    if (dll)
        ::GetModuleFileNameW(dll, path, MAX_PATH);
    return path;
}

using vantro::test::DefaultValue;
using vantro::test::KeyExists;

// Gives each test the DLL's path and afterwards removes the registration in both scopes. The last
// argument of the register and unregister calls picks the scope: false for the machine, true for
// the current user.
class TypeLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = DllPath();
        ASSERT_FALSE(m_path.empty()) << "VantroResources.dll: error " << ::GetLastError();
    }
    void TearDown() override
    {
        // Results are ignored because usually there is nothing left to remove. The calls matter
        // when a test stopped at a fatal assertion: its keys would otherwise break the next test's
        // check that none exist.
        platform::registrar::UnregisterTypeLibrary(Description(), false);
        platform::registrar::UnregisterTypeLibrary(Description(), true);
    }
    std::wstring m_path;
};

TEST_F(TypeLibrary, RegistrationWritesTheLibraryAndItsInterfacesAndUnregistrationRemovesThem)
{
    const std::wstring base = std::wstring(L"TypeLib\\") + kLibid + L"\\1.0";
    // On Windows this root merges the machine's and the user's classes, so a leftover in either
    // scope would show here and make the checks below meaningless.
    ASSERT_FALSE(KeyExists(HKEY_CLASSES_ROOT, base));
    ASSERT_EQ(platform::registrar::RegisterTypeLibrary(Description(), m_path, false), S_OK);

    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, base), L"Vantro 1.0 Type Library");
    // The path sits under the language, 0 for neutral, and then the platform, so this expects a
    // 64-bit library.
    const auto registeredPath = DefaultValue(HKEY_CLASSES_ROOT, base + L"\\0\\win64");
    ASSERT_TRUE(registeredPath);
    // Wine writes the path with a \\?\ prefix.
    EXPECT_NE(registeredPath->find(m_path.substr(m_path.find_last_of(L'\\'))), std::wstring::npos) << *registeredPath;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, base + L"\\FLAGS"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, base + L"\\HELPDIR"));
    for (const Item& item : kItems) {
        const std::wstring key = std::wstring(L"Interface\\") + item.guid;
        if (item.kind != TKIND_DISPATCH) {
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << item.name;
            continue;
        }
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, key), item.name);
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32"), L"{00020424-0000-0000-C000-000000000046}");
        // Links the interface back to its library by GUID text, in the same braced form as the key
        // name.
        EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, key + L"\\TypeLib"), kLibid);
    }

    // The registered library is the module's: its items with their names and help strings.
    ITypeLib* library = nullptr;
    // Goes through the registry to find the file, which proves that the keys just written are
    // usable and not merely present.
    ASSERT_EQ(::LoadRegTypeLib(Guid(kLibid), 1, 0, 0, &library), S_OK);
    // Reused for the library and for each item. GetDocumentation hands over new strings each time,
    // so they are freed before the next call overwrites the pointers.
    BSTR name = nullptr, help = nullptr;
    // Index -1 asks for the library's own documentation instead of that of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"VantroLib");
    EXPECT_STREQ(help, L"Vantro 1.0 Type Library");
    ::SysFreeString(name);
    ::SysFreeString(help);
    EXPECT_EQ(library->GetTypeInfoCount(), std::size(kItems));
    for (const Item& item : kItems) {
        ITypeInfo* info = nullptr;
        // Looked up by GUID, so the order of types inside the library does not matter. With the
        // equal count above, this shows that the library holds these items and no others.
        ASSERT_EQ(library->GetTypeInfoOfGuid(Guid(item.guid), &info), S_OK) << item.name;
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->typekind, item.kind) << item.name;
        // The attributes belong to the type info and must be given back through it before it is
        // released.
        info->ReleaseTypeAttr(attributes);
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
        EXPECT_STREQ(name, item.name);
        EXPECT_STREQ(help, item.helpString);
        ::SysFreeString(name);
        ::SysFreeString(help);
        info->Release();
    }
    library->Release();

    ASSERT_EQ(platform::registrar::UnregisterTypeLibrary(Description(), false), S_OK);
    // Checks the GUID key above the version, so an empty parent key left behind would fail too.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibid));
    for (const Item& item : kItems)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"Interface\\") + item.guid)) << item.name;
    // Once more: nothing left to remove is no error.
    EXPECT_EQ(platform::registrar::UnregisterTypeLibrary(Description(), false), S_OK);
}

TEST_F(TypeLibrary, AFileWithoutALibraryIsRefused)
{
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The test program exists but is expected to carry no type library, while the next path does
    // not exist. Both must fail without leaving a key.
    EXPECT_TRUE(FAILED(platform::registrar::RegisterTypeLibrary(Description(), program, false)));
    EXPECT_TRUE(FAILED(platform::registrar::RegisterTypeLibrary(Description(), L"C:\\no\\such\\Vantro.dll", false)));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibid));
}

TEST_F(TypeLibrary, PerUserRegistrationGoesToTheUsersClasses)
{
    // Spelled out under each hive from here on, because the merged classes root could not tell
    // which scope a key came from.
    const std::wstring key = std::wstring(L"Software\\Classes\\TypeLib\\") + kLibid + L"\\1.0";
    ASSERT_EQ(platform::registrar::RegisterTypeLibrary(Description(), m_path, true), S_OK);
    EXPECT_EQ(DefaultValue(HKEY_CURRENT_USER, key), L"Vantro 1.0 Type Library");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\TypeLib\\") + kLibid));
    const std::wstring helper = std::wstring(L"Software\\Classes\\Interface\\") + kItems[0].guid;
    EXPECT_EQ(DefaultValue(HKEY_CURRENT_USER, helper), kItems[0].name);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, helper));
    // The machine's registration is untouched by the user's and the other way round.
    ASSERT_EQ(platform::registrar::RegisterTypeLibrary(Description(), m_path, false), S_OK);
    // Both scopes are registered now. Removing the user's must leave the machine's key; the user's
    // is then registered again and the machine's removed, to show the reverse.
    ASSERT_EQ(platform::registrar::UnregisterTypeLibrary(Description(), true), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, helper));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, helper));
    ASSERT_EQ(platform::registrar::RegisterTypeLibrary(Description(), m_path, true), S_OK);
    ASSERT_EQ(platform::registrar::UnregisterTypeLibrary(Description(), false), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, helper));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, helper));
    ASSERT_EQ(platform::registrar::UnregisterTypeLibrary(Description(), true), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\TypeLib\\") + kLibid));
}

} // namespace
