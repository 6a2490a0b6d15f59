// The five functions the module exports by name.
#include "addon/core/Module.h"

// C linkage keeps the names unmangled and default visibility keeps them visible outside the
// module, since callers find them by name.
#define VANTRO_EXPORT extern "C" __attribute__((visibility("default")))

// Arguments and results pass unchanged to and from the one module instance; these functions keep
// no state.
VANTRO_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return vantro::CVantroModule::Instance().GetClassObject(rclsid, riid, ppv);
}

VANTRO_EXPORT HRESULT DllCanUnloadNow()
{
    return vantro::CVantroModule::Instance().CanUnloadNow();
}

VANTRO_EXPORT HRESULT DllRegisterServer()
{
    return vantro::CVantroModule::Instance().RegisterServer();
}

VANTRO_EXPORT HRESULT DllUnregisterServer()
{
    return vantro::CVantroModule::Instance().UnregisterServer();
}

VANTRO_EXPORT HRESULT DllInstall(BOOL bInstall, const wchar_t* pszCmdLine)
{
    return vantro::CVantroModule::Instance().Install(bInstall, pszCmdLine);
}
