// libvantro.so loaded as a browser loads it: dlopen, the exports by name, class factories,
// and the unload answer following live objects and server locks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "addon/core/ClassIds.h"
#include "platform/browser/ExplorerBar.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Com.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

// Each test gets a new fixture, but dlopen on an already loaded library returns the same copy and
// nothing here closes it. The module's counts of objects and locks therefore carry over between
// tests run in one process, so a test must give back each object and lock it takes.
class ModuleExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = vantro::test::BuildDir() / "lib" / "libvantro.so";
        // RTLD_NOW resolves the module's undefined symbols during the load, so a missing one fails
        // here with a text from dlerror and not in the middle of a test. RTLD_LOCAL keeps its
        // names out of the global scope, so the tests must fetch them through the handle.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can call
        // through the function pointers without checking them.
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(m_handle, "DllGetClassObject"));
        m_canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(m_handle, "DllCanUnloadNow"));
        ASSERT_NE(m_getClassObject, nullptr);
        ASSERT_NE(m_canUnloadNow, nullptr);
    }
    // The module stays loaded: its objects' code must outlive every test's last Release.

    CComPtr<IClassFactory> Factory(REFCLSID clsid)
    {
        // A failed call is recorded but does not stop the test, and the pointer returned may then
        // be empty. Callers that go on to use the factory assert it first.
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }

    vantro::test::TestEnvironment m_env;
    void* m_handle = nullptr;
    GetClassObjectFunction m_getClassObject = nullptr;
    CanUnloadNowFunction m_canUnloadNow = nullptr;
};

TEST_F(ModuleExports, ExportsExactlyTheFiveFunctions)
{
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                             "DllInstall"})
        EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
    // Nothing else of the add-on is visible: besides the platform stand-ins, which stay
    // visible so that a host carrying them shares one copy with the module, the dynamic
    // symbol table defines only these five.
    auto nm = vantro::test::RunProcess({"/usr/bin/nm", "-D", "-C", "--defined-only",
                                        (vantro::test::BuildDir() / "lib" / "libvantro.so").string()});
    // The lookups above have already run at this point, so a machine without nm loses only the
    // check for surplus names.
    if (nm.exitCode != 0)
        GTEST_SKIP() << "nm is not available: " << nm.err;
    std::set<std::string> defined;
    size_t start = 0;
    while (start < nm.out.size()) {
        // A last line without a newline ends at the end of the text; start then moves one past it
        // and the loop stops.
        size_t end = nm.out.find('\n', start);
        if (end == std::string::npos)
            end = nm.out.size();
        const std::string line = nm.out.substr(start, end - start);
        start = end + 1;
        // "ADDRESS TYPE NAME"; the name may hold spaces once demangled.
        const size_t first = line.find(' ');
        // In "0000000000001139 T DllInstall" the first space is at 16, the type letter at 17 and
        // the name starts at 19. Lines too short for that are passed over, since substr throws
        // when its start lies past the end.
        if (first == std::string::npos || first + 3 > line.size())
            continue;
        const char type = line[first + 1];
        const std::string name = line.substr(first + 3);
        // rfind with position 0 tests only the start of the name, which is readable as a namespace
        // because nm was called with -C. Type A marks an absolute symbol, not a function.
        if (type == 'A' || name.rfind("platform::", 0) == 0)
            continue;
        // nm may append a symbol version after an @ sign. Without one, find gives npos and substr
        // keeps the whole name.
        defined.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(defined, (std::set<std::string>{"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                              "DllUnregisterServer", "DllInstall"}))
        << nm.out;
}

TEST_F(ModuleExports, UnknownClassIsNotAvailable)
{
    const CLSID unknown = platform::com::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
    // The pointer starts as a non-null dummy so that the check below can tell a cleared pointer
    // from an untouched one.
    void* factory = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(m_getClassObject(unknown, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr) << "the out pointer is cleared";
    // The interface ids of the type library are not classes either.
    EXPECT_EQ(m_getClassObject(vantro::IID_IVantroBand, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(m_getClassObject(vantro::LIBID_VantroLib, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    // The class id is a valid one here, so the null out pointer is the sole reason to refuse.
    EXPECT_EQ(m_getClassObject(vantro::CLSID_VantroBand, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ModuleExports, BothClassesHaveFactories)
{
    for (const CLSID* clsid : {&vantro::CLSID_VantroHelper, &vantro::CLSID_VantroBand}) {
        CComPtr<IUnknown> unknown;
        // The factory is asked for as IUnknown first and as IClassFactory through QueryInterface
        // afterwards, so both ways to reach it are covered.
        ASSERT_EQ(m_getClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        void* other = nullptr;
        // IID_IDeskBand belongs to the objects that the band's factory makes, not to the factory.
        EXPECT_EQ(m_getClassObject(*clsid, IID_IDeskBand, &other), E_NOINTERFACE) << "a factory is only a factory";
        EXPECT_EQ(other, nullptr);
    }
}

TEST_F(ModuleExports, CanUnloadNowFollowsLiveObjects)
{
    EXPECT_EQ(m_canUnloadNow(), S_OK) << "nothing alive at the start";
    auto factory = Factory(vantro::CLSID_VantroBand);
    ASSERT_TRUE(factory);
    // A factory by itself does not keep the module.
    EXPECT_EQ(m_canUnloadNow(), S_OK);
    CComPtr<IDeskBand> band;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDeskBand, reinterpret_cast<void**>(&band)), S_OK);
    ASSERT_TRUE(band);
    // With the factory released first, the S_FALSE that follows can come from the band alone.
    factory = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "a band object lives";
    CComPtr<IObjectWithSite> site;
    // QueryInterface adds a reference to the same object, so releasing band below leaves it alive
    // through site.
    ASSERT_EQ(band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&site)), S_OK);
    band = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "another interface of it is still held";
    site = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_OK) << "the last release frees the module";
}

TEST_F(ModuleExports, CanUnloadNowFollowsServerLocks)
{
    auto band = Factory(vantro::CLSID_VantroBand);
    auto helper = Factory(vantro::CLSID_VantroHelper);
    ASSERT_TRUE(band && helper);
    EXPECT_EQ(band->LockServer(TRUE), S_OK);
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
    EXPECT_EQ(helper->LockServer(TRUE), S_OK);
    band = nullptr; // the lock outlives the factory that took it
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
    // The helper's factory gives back a lock here although one of the two was taken through the
    // band's. The count belongs to the module: 1, 2, then 1 and 0 after the two unlocks.
    EXPECT_EQ(helper->LockServer(FALSE), S_OK);
    EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "one lock is left";
    EXPECT_EQ(helper->LockServer(FALSE), S_OK);
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(ModuleExports, LocksAndObjectsCountTogether)
{
    auto factory = Factory(vantro::CLSID_VantroBand);
    ASSERT_TRUE(factory);
    CComPtr<IUnknown> first, second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_NE(first.Get(), second.Get()) << "each call makes its own object";
    // The module now has three reasons to stay: two objects and one lock. Releasing first leaves
    // two, the unlock leaves one and releasing second leaves none, although the factory is still
    // held.
    factory->LockServer(TRUE);
    first = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "the second band lives";
    second = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(ModuleExports, BandCannotBeAggregated)
{
    auto factory = Factory(vantro::CLSID_VantroBand);
    ASSERT_TRUE(factory);
    // Any outer unknown will do: the factory refuses before using it.
    auto outerFactory = Factory(vantro::CLSID_VantroHelper);
    // This raw pointer adds no reference, so outerFactory has to stay set until the last
    // CreateInstance call with it.
    IUnknown* outer = outerFactory.Get();
    void* inner = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &inner), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    // COM lets an outer object ask for IUnknown only, so this request breaks two rules; the
    // refusal of aggregation is the answer expected for it too.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IDeskBand, &inner), CLASS_E_NOAGGREGATION);
    outerFactory = nullptr;
    factory = nullptr;
    EXPECT_EQ(m_canUnloadNow(), S_OK) << "a refused creation leaves nothing alive";
}

TEST_F(ModuleExports, BandAnswersItsInterfaces)
{
    auto factory = Factory(vantro::CLSID_VantroBand);
    ASSERT_TRUE(factory);
    CComPtr<IUnknown> band;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&band)), S_OK);
    for (const IID* iid : {&IID_IDeskBand, &IID_IDockingWindow, &IID_IOleWindow, &IID_IObjectWithSite, &IID_IDispatch,
                           &vantro::IID_IVantroBand}) {
        // An IUnknown pointer can hold any of these interfaces, because every COM interface begins
        // with the IUnknown methods.
        CComPtr<IUnknown> p;
        EXPECT_EQ(band->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        CComPtr<IUnknown> identity;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // Interface pointers of one object may differ in address, so identity is compared after
        // asking each for IUnknown, where COM requires the same pointer every time.
        EXPECT_EQ(identity.Get(), band.Get()) << "one identity";
    }
    CComPtr<IUnknown> none;
    EXPECT_EQ(band->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

} // namespace
