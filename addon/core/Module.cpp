#include "addon/core/Module.h"

#include "addon/catalogue/CatalogueConnection.h"
#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/ClassIds.h"
#include "addon/core/VantroHelper.h"
#include "addon/display/DeskBand.h"
#include "platform/com/ClassFactory.h"
#include "platform/config/ModulePath.h"
#include "platform/text/Text.h"

namespace vantro {

CModuleReference::CModuleReference()
{
    CVantroModule::Instance().Lock();
}

CModuleReference::~CModuleReference()
{
    CVantroModule::Instance().Unlock();
}

CVantroModule& CVantroModule::Instance()
{
    static CVantroModule module;
    return module;
}

HRESULT CVantroModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    platform::com::CClassFactory::Creator creator;
    if (clsid == CLSID_VantroHelper)
        creator = [](IUnknown* outer, REFIID iid, void** out) { return CVantroHelper::CreateInstance(outer, iid, out); };
    else if (clsid == CLSID_VantroBand)
        creator = [](IUnknown* outer, REFIID iid, void** out) {
            if (outer)
                return CLASS_E_NOAGGREGATION; // the band cannot be aggregated
            return CVantroBand::CreateInstance(iid, out);
        };
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    auto factory = platform::com::MakeComObject<platform::com::CClassFactory, IClassFactory>(creator, &m_lockCount);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
}

HRESULT CVantroModule::CanUnloadNow() const
{
    // The detached catalogue downloads and the version check run module code too.
    if (LockCount() != 0 || RunningCatalogueDownloads() != 0)
        return S_FALSE;
    // Nothing of the module runs any more: the catalogue connections kept for lookups close
    // before the module may go.
    CloseCatalogueConnections();
    return S_OK;
}

std::wstring CVantroModule::ModulePath() const
{
    // The whole path: a cut one would name a file that does not exist.
    return platform::PathToWide(platform::BinaryHolding(reinterpret_cast<const void*>(&CVantroModule::Instance)).file);
}

} // namespace vantro
