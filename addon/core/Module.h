#pragma once
// The add-on's COM server module: the object map of its two creatable classes, the lock count
// that tells when the module may be unloaded, and its registration.
#include <atomic>
#include <string>

#include "platform/com/Com.h"

namespace vantro {

// Held by every COM object of the module for its lifetime: the module stays loaded meanwhile.
class CModuleReference {
public:
    CModuleReference();
    ~CModuleReference();
    CModuleReference(const CModuleReference&) = delete;
    CModuleReference& operator=(const CModuleReference&) = delete;
};

class CVantroModule {
public:
    static CVantroModule& Instance();

    // Live objects, server locks of the class factories, and status bars that the module's
    // panes subclass.
    long LockCount() const { return m_lockCount.load(); }
    void Lock() { ++m_lockCount; }
    void Unlock() { --m_lockCount; }
    std::atomic<long>* LockCounter() { return &m_lockCount; }

    // The class factory of a class of the object map; CLASS_E_CLASSNOTAVAILABLE otherwise.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    // S_OK when no object, server lock or background thread of the module is left.
    HRESULT CanUnloadNow() const;

    HRESULT RegisterServer();
    HRESULT UnregisterServer();
    HRESULT Install(BOOL install, const wchar_t* commandLine);

    // The full path of the module file, however long.
    std::wstring ModulePath() const;
    // From DllInstall's "user": the registry scripts write into the user's classes.
    bool PerUserRegistration() const { return m_perUser.load(); }
    void SetPerUserRegistration(bool perUser) { m_perUser = perUser; }

private:
    CVantroModule() = default;

    std::atomic<long> m_lockCount{0};
    std::atomic<bool> m_perUser{false};
};

} // namespace vantro
