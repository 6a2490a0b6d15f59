/*
 * Finds COM classes in the registry, loads the shared library that serves a class and creates
 * objects through the functions it exports. Creation turns the CLSID into a path, takes the module
 * from a table keyed by that path or opens it on first use, and then asks its class factory. One
 * mutex guards the table. Entries are never removed, so function pointers copied out of it stay
 * valid after the lock is released.
 */
#include "host/AddonLoader.h"

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace host {
namespace {

const wchar_t kHelpersKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

// An entry in the table has a handle that is not null, but either function pointer may be null
// when the library lacks that export.
struct Module {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
};

std::mutex g_modulesLock;
// Returns the table itself, so callers hold g_modulesLock for as long as they use it or an
// iterator into it.
std::map<std::wstring, Module>& Modules()
{
    // Allocated and never freed, so the table has no destructor at exit and late shutdown code can
    // still read it.
    static auto* modules = new std::map<std::wstring, Module>();  // never unloaded
    return *modules;
}

}  // namespace

std::vector<CLSID> BrowserHelperObjects()
{
    std::vector<CLSID> result;
    platform::CRegKey key;
    // A key that cannot be opened gives an empty list, just like a key without subkeys.
    if (key.Open(HKEY_LOCAL_MACHINE, kHelpersKey, KEY_READ) != 0) return result;
    std::vector<std::wstring> names;
    if (platform::RegEnumKeys(key.get(), &names) != 0) return result;
    for (const auto& name : names)
        if (auto clsid = platform::com::GuidFromString(name)) result.push_back(*clsid);
    return result;
}

std::wstring InprocServerPath(const CLSID& clsid)
{
    platform::CRegKey key;
    std::wstring path;
    std::wstring sub = L"CLSID\\" + platform::com::GuidToString(clsid) + L"\\InprocServer32";
    if (key.Open(HKEY_CLASSES_ROOT, sub, KEY_READ) != 0) return path;
    if (platform::RegQueryString(key.get(), L"", &path) != 0) path.clear();
    return path;
}

HRESULT CreateRegisteredObject(const CLSID& clsid, REFIID riid, void** object, std::string* error)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    std::wstring path = InprocServerPath(clsid);
    if (path.empty()) {
        if (error) *error = "class " + platform::com::GuidToNarrowString(clsid) + " is not registered";
        return REGDB_E_CLASSNOTREG;
    }
    Module module;
    {
        // The lock spans the search, dlopen and the insertion, so two threads cannot both add the
        // same path. It ends before the module's code is asked for an object, so a factory may
        // itself create registered objects through this function.
        std::lock_guard lock(g_modulesLock);
        auto it = Modules().find(path);
        if (it == Modules().end()) {
            std::string file = platform::WideToNarrow(path);
            Module loaded;
            // RTLD_NOW makes unresolved functions fail here and not at their first call.
            // RTLD_LOCAL keeps apart the export names that the modules have in common.
            loaded.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!loaded.handle) {
                if (error) *error = std::string("cannot load ") + file + ": " + dlerror();
                return E_FAIL;
            }
            // A missing export does not undo the load: the module stays in the table, and each
            // later attempt reports the lack without another dlopen.
            loaded.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(loaded.handle, "DllGetClassObject"));
            loaded.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(loaded.handle, "DllCanUnloadNow"));
            it = Modules().emplace(path, loaded).first;
        }
        module = it->second;
    }
    if (!module.getClassObject) {
        if (error) *error = "the module " + platform::WideToNarrow(path) + " has no DllGetClassObject";
        return E_FAIL;
    }
    CComPtr<IClassFactory> factory;
    HRESULT hr = module.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A factory that is null despite a success code becomes E_FAIL, so the caller never sees
    // success without an object from this step.
    if (FAILED(hr) || !factory) {
        if (error) *error = "DllGetClassObject failed";
        return FAILED(hr) ? hr : E_FAIL;
    }
    hr = factory->CreateInstance(nullptr, riid, object);
    if (FAILED(hr) && error) *error = "CreateInstance failed";
    return hr;
}

std::vector<std::wstring> LoadedModules()
{
    std::vector<std::wstring> paths;
    std::lock_guard lock(g_modulesLock);
    for (const auto& [path, module] : Modules()) paths.push_back(path);
    return paths;
}

std::vector<std::wstring> ModulesInUse()
{
    std::vector<std::wstring> busy;
    std::lock_guard lock(g_modulesLock);
    // A module without DllCanUnloadNow is not reported. The question is asked under the lock,
    // which is not recursive, so a module's answer must not call back into this table.
    for (const auto& [path, module] : Modules())
        if (module.canUnloadNow && module.canUnloadNow() != S_OK) busy.push_back(path);
    return busy;
}

}  // namespace host
