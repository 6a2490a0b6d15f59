// Registration of the module: the registry scripts, the type library, the direct writes of
// the helper and the band, the explorer-bar category, and DllInstall's per-user switch.
#include <cwctype>

#include "addon/core/ClassIds.h"
#include "addon/core/Module.h"
#include "addon/core/ModuleResources.h"
#include "addon/core/RegistryWrites.h"
#include "addon/core/TypeLibrary.h"
#include "platform/registrar/Registrar.h"
#include "platform/registrar/ScriptResource.h"
#include "platform/registry/Registry.h"

namespace vantro {

namespace {

using platform::com::GuidToString;

const wchar_t kBrowserHelperObjects[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
const wchar_t* const kCachedBarEnums[] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\Component "
    L"Categories\\{00021493-0000-0000-C000-000000000046}\\Enum",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\Component "
    L"Categories\\{00021494-0000-0000-C000-000000000046}\\Enum",
};
const wchar_t kCachedCategoryEnum[] = L"Component Categories\\{00021492-0000-0000-C000-000000000046}\\Enum";

struct ClassEntry {
    const CLSID* clsid;
    int script;
};
const ClassEntry kObjectMap[] = {{&CLSID_VantroHelper, 102}, {&CLSID_VantroBand, 103}};

// A registry script of the module's resources, or empty when it cannot be read.
std::wstring LoadScript(int id)
{
    return platform::registrar::LoadScriptResource(GetModuleResources(), static_cast<unsigned>(id));
}

platform::registrar::Replacements ReplacementsFor(const CLSID* clsid)
{
    platform::registrar::Replacements r{{L"MODULE", CVantroModule::Instance().ModulePath()},
                                        {L"APPID", GuidToString(APPID_Vantro, true)},
                                        {L"LIBID", GuidToString(LIBID_VantroLib, true)}};
    if (clsid)
        r[L"CLSID"] = GuidToString(*clsid, true);
    return r;
}

HRESULT RunScript(int id, const CLSID* clsid, bool registering)
{
    const std::wstring script = LoadScript(id);
    if (script.empty())
        return E_FAIL;
    platform::registrar::Options options;
    options.perUser = CVantroModule::Instance().PerUserRegistration();
    return registering ? platform::registrar::RegisterScript(script, ReplacementsFor(clsid), options)
                       : platform::registrar::UnregisterScript(script, ReplacementsFor(clsid), options);
}

// The class's key and its in-process server, written directly.
void WriteServerKeys(const CLSID& clsid, const std::wstring& name)
{
    const std::wstring key = L"CLSID\\" + GuidToString(clsid, true);
    const std::wstring path = CVantroModule::Instance().ModulePath();
    WriteRegistryString(HKEY_CLASSES_ROOT, key, L"", name);
    WriteRegistryString(HKEY_CLASSES_ROOT, key + L"\\InProcServer32", L"", path);
    WriteRegistryString(HKEY_CLASSES_ROOT, key + L"\\InProcServer32", L"ThreadingModel", L"Apartment");
}

// The classes that registration changes: the user's in per-user mode, else the merged view.
platform::HKEY ClassesRoot(platform::CRegKey& holder)
{
    if (!CVantroModule::Instance().PerUserRegistration())
        return HKEY_CLASSES_ROOT;
    holder.Open(HKEY_CURRENT_USER, L"Software\\Classes");
    return holder.get();
}

// What the component categories manager writes for a class implementing a category; per user
// in the user's classes, beside the class's own keys.
const wchar_t kImplementedCategories[] = L"\\Implemented Categories";

void RegisterClassImplCategory(const CLSID& clsid, const GUID& category)
{
    platform::CRegKey holder, key;
    if (platform::HKEY classes = ClassesRoot(holder))
        key.Create(classes, L"CLSID\\" + GuidToString(clsid, true) + kImplementedCategories + L"\\" +
                                GuidToString(category, true));
}

void UnRegisterClassImplCategory(const CLSID& clsid, const GUID& category)
{
    platform::CRegKey holder;
    platform::HKEY classes = ClassesRoot(holder);
    if (!classes)
        return;
    const std::wstring categories = L"CLSID\\" + GuidToString(clsid, true) + kImplementedCategories;
    platform::RegDeleteTree(classes, categories + L"\\" + GuidToString(category, true));
    DeleteKeyIfEmpty(classes, categories);
}

HRESULT RegisterScriptsAndTypeLibrary()
{
    HRESULT hr = RunScript(101, nullptr, true);
    for (const auto& entry : kObjectMap)
        if (SUCCEEDED(hr))
            hr = RunScript(entry.script, entry.clsid, true);
    if (SUCCEEDED(hr))
        hr = RegisterTypeLibrary(CVantroModule::Instance().ModulePath(), CVantroModule::Instance().PerUserRegistration());
    return hr;
}

HRESULT UnregisterScriptsAndTypeLibrary()
{
    HRESULT hr = S_OK;
    for (const auto& entry : kObjectMap) {
        HRESULT one = RunScript(entry.script, entry.clsid, false);
        if (FAILED(one) && SUCCEEDED(hr))
            hr = one;
    }
    HRESULT typeLibrary = UnregisterTypeLibrary(CVantroModule::Instance().PerUserRegistration());
    if (FAILED(typeLibrary) && SUCCEEDED(hr))
        hr = typeLibrary;
    HRESULT module = RunScript(101, nullptr, false);
    if (FAILED(module) && SUCCEEDED(hr))
        hr = module;
    return hr;
}

} // namespace

HRESULT CVantroModule::RegisterServer()
{
    // The registrar's steps decide the result; the direct writes follow in every case.
    const HRESULT result = RegisterScriptsAndTypeLibrary();

    WriteServerKeys(CLSID_VantroHelper, L"VantroHelper");
    {
        platform::CRegKey bho;
        if (bho.Create(HKEY_LOCAL_MACHINE, kBrowserHelperObjects + GuidToString(CLSID_VantroHelper, true)) ==
            ERROR_SUCCESS) {
            platform::RegSetString(bho.get(), L"", L"");
            platform::RegSetDword(bho.get(), L"NoExplorer", 1);
        }
    }
    for (const auto& key : kCachedBarEnums)
        platform::RegDeleteTree(HKEY_CURRENT_USER, key);
    platform::RegDeleteTree(HKEY_CLASSES_ROOT, kCachedCategoryEnum);

    WriteServerKeys(CLSID_VantroBand, L"Vantro");
    RegisterClassImplCategory(CLSID_VantroBand, CATID_CommBand);
    return result;
}

HRESULT CVantroModule::UnregisterServer()
{
    const HRESULT result = UnregisterScriptsAndTypeLibrary();
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, kBrowserHelperObjects + GuidToString(CLSID_VantroHelper, true));
    UnRegisterClassImplCategory(CLSID_VantroBand, CATID_CommBand);
    // The class keys written directly at registration go too, also when a script could not
    // be read (a registration rolled back after a failure leaves nothing behind); per user
    // only the user's.
    platform::CRegKey holder;
    if (platform::HKEY classes = ClassesRoot(holder))
        for (const auto& entry : kObjectMap)
            platform::RegDeleteTree(classes, L"CLSID\\" + GuidToString(*entry.clsid, true));
    return result;
}

HRESULT CVantroModule::Install(BOOL install, const wchar_t* commandLine)
{
    if (commandLine) {
        // "user" in any letter case, and nothing after it.
        std::wstring text(commandLine);
        bool user = text.size() == 4;
        for (size_t i = 0; user && i < 4; ++i)
            user = std::towlower(static_cast<wint_t>(text[i])) == static_cast<wint_t>(L"user"[i]);
        if (user)
            SetPerUserRegistration(true);
    }
    if (install) {
        HRESULT hr = RegisterServer();
        if (FAILED(hr))
            UnregisterServer();
        return hr;
    }
    return UnregisterServer();
}

} // namespace vantro
