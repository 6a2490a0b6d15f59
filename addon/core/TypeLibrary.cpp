/*
 * Describes the module's type library as constant data and hands that one description to the
 * platform's registrar. Registering and unregistering both use it, so the two work from the same
 * identifiers.
 */
#include "addon/core/TypeLibrary.h"

#include "addon/core/ClassIds.h"

namespace vantro {

const TypeLibraryDescription& VantroTypeLibrary()
{
    // Built at the first call and shared by later ones. The last field of each entry names its
    // base interface or, for a class, the interface it implements.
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
    return platform::registrar::RegisterTypeLibrary(VantroTypeLibrary(), modulePath, perUser);
}

HRESULT UnregisterTypeLibrary(bool perUser)
{
    return platform::registrar::UnregisterTypeLibrary(VantroTypeLibrary(), perUser);
}

} // namespace vantro
