// Registering and unregistering scripts against a real registry root in a temporary folder:
// what each flag leaves behind, other programs' keys, per-user classes, and failures that
// must write nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/registrar/Registrar.h"
#include "platform/registry/Registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform;
using platform::registrar::Options;
using platform::registrar::RegisterScript;
using platform::registrar::Replacements;
using platform::registrar::UnregisterScript;
using vantro::test::DumpRegistry;
using vantro::test::DumpWholeRegistry;
using vantro::test::RegistryKeyExists;
using vantro::test::RegistryString;

// A script names these between percent signs: in kClassScript %CLSID% becomes the braced id and
// %MODULE% the library path. The same set goes to registering and unregistering, because the
// removal has to arrive at the key names that the registration wrote.
const Replacements kReplacements{{L"MODULE", L"/opt/vantro/libvantro.so"},
                                 {L"CLSID", L"{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}"}};

// A class registration as the module's scripts write one.
const wchar_t kClassScript[] = LR"(HKCR
{
	Test.Thing.1 = s 'Thing Class'
	{
		CLSID = s '%CLSID%'
	}
	NoRemove CLSID
	{
		ForceRemove %CLSID% = s 'Thing Class'
		{
			ProgID = s 'Test.Thing.1'
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
		}
	}
}
)";

// Holds the same id as the CLSID replacement, so the two change together; otherwise the checks
// look at a key the script never writes. The path is relative to HKCR. With "Software\\Classes\\"
// in front it names the same class in the machine's or the user's own tree.
const wchar_t kThingKey[] = L"CLSID\\{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}";

// The test framework builds a new fixture, and with it a new m_env, for each test. The tests count
// on starting without keys from an earlier one: the round trip, for example, compares the complete
// dump of HKCR at its end.
class RegistrarApply : public ::testing::Test {
protected:
    // Empties m_error first, so that text found there after the call belongs to this script and
    // not to an earlier one in the same test. Without options the registration is per machine;
    // Options{true} makes it per user.
    HRESULT Register(const std::wstring& script, Options options = {})
    {
        m_error.clear();
        return RegisterScript(script, kReplacements, options, &m_error);
    }
    HRESULT Unregister(const std::wstring& script, Options options = {})
    {
        m_error.clear();
        return UnregisterScript(script, kReplacements, options, &m_error);
    }
    // Returns void because the ASSERT macros need that. A failed ASSERT leaves only this helper:
    // it marks the test as failed, but the calling test runs on.
    static void AddKey(HKEY root, const std::wstring& path)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(root, path), ERROR_SUCCESS) << "cannot create the key";
    }
    // Works on a missing key and on one that is already there, and creates the levels in between,
    // as for "Extra\\Deeper". An empty name sets the key's default value.
    static void AddValue(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& data)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(root, path), ERROR_SUCCESS);
        ASSERT_EQ(RegSetString(key.get(), name, data), ERROR_SUCCESS);
    }

    vantro::test::TestEnvironment m_env;
    std::wstring m_error;
};

TEST_F(RegistrarApply, WritesEveryValueWithItsType)
{
    // One script for each kind of value. A doubled quote inside quotes stands for one, so 'it''s'
    // is stored as it's; 0x2A is read as hexadecimal, 42; '00ff7F' gives the three bytes 00 FF 7F,
    // with hex digits in either case. "val" makes a named value, while Sub without it becomes a
    // subkey whose default value is 7.
    ASSERT_EQ(Register(L"HKCU { Software { Test = s 'default' { val Text = s 'it''s' val Count = d 0x2A val Blob = b "
                       L"'00ff7F' Sub = d 7 } } }"),
              S_OK)
        << m_error;
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Test"), ERROR_SUCCESS);
    RegValue v;
    ASSERT_EQ(RegGetValue(key.get(), L"", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    EXPECT_EQ(v.data, RegStringToData(L"default")) << "strings are stored whole with their terminating null";
    ASSERT_EQ(RegGetValue(key.get(), L"Text", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    EXPECT_EQ(RegDataToString(v.data), L"it's");
    std::uint32_t n = 0;
    ASSERT_EQ(RegQueryDword(key.get(), L"Count", &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 42u);
    ASSERT_EQ(RegGetValue(key.get(), L"Blob", &v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_BINARY);
    EXPECT_EQ(v.data, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F}));
    CRegKey sub;
    ASSERT_EQ(sub.Open(key.get(), L"Sub"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryDword(sub.get(), L"", &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 7u);
}

TEST_F(RegistrarApply, ClassScriptRoundTripLeavesOnlyTheNoRemoveKey)
{
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"Test.Thing.1", L""), L"Thing Class");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"Test.Thing.1\\CLSID", L""), L"{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, kThingKey, L""), L"Thing Class");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\InprocServer32", L""),
              L"/opt/vantro/libvantro.so");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\Programmable"));
    // Per machine: the classes view writes new keys into the machine's classes.
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kThingKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Test.Thing.1"));

    ASSERT_EQ(Unregister(kClassScript), S_OK) << m_error;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"Test.Thing.1"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kThingKey));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "a NoRemove key stays, even when empty";
    // The dump shows the root as a backslash and then one key a line. Comparing it whole also
    // catches leftovers that the single checks above do not name.
    EXPECT_EQ(DumpRegistry(HKEY_CLASSES_ROOT), L"\\\nCLSID\n");
}

TEST_F(RegistrarApply, RegisteringTwiceLeavesTheSameTree)
{
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    const std::wstring once = DumpWholeRegistry();
    // The second run meets its own keys: the ForceRemove ones are deleted and built again, the
    // others written over. Neither way may lose or add anything.
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    EXPECT_EQ(DumpWholeRegistry(), once);
}

TEST_F(RegistrarApply, NoRemoveKeysStayWithWhatOthersPutThere)
{
    // Placed before the registration, so the script finds CLSID already there and has to write
    // into it rather than replace it.
    AddValue(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}", L"", L"another program");
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    ASSERT_EQ(Unregister(kClassScript), S_OK) << m_error;
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}", L""),
              L"another program");
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kThingKey));
}

TEST_F(RegistrarApply, ForceRemoveKeysGoWholeAtUnregistration)
{
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    // Another program adds below the class's key: ForceRemove takes it along.
    AddValue(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\Extra\\Deeper", L"x", L"y");
    // A foreign value in the key itself, next to the foreign subkey. A ForceRemove key goes
    // without first having to be empty, unlike the plain keys tested further down.
    AddValue(HKEY_CLASSES_ROOT, kThingKey, L"AppID", L"{foreign}");
    ASSERT_EQ(Unregister(kClassScript), S_OK) << m_error;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kThingKey));
}

TEST_F(RegistrarApply, ForceRemoveKeysAreRecreatedFreshAtRegistration)
{
    // Two leftovers lie in the key marked ForceRemove, a subkey and a value, and one lies under
    // Test.Thing.1, which has no flag. Only the first two may disappear.
    AddValue(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\Stale", L"", L"left over");
    AddValue(HKEY_CLASSES_ROOT, kThingKey, L"OldValue", L"old");
    AddValue(HKEY_CLASSES_ROOT, L"Test.Thing.1\\Kept", L"", L"not forced");
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::wstring(kThingKey) + L"\\Stale"));
    // "<missing>" is the text RegistryString gives for a value that does not exist.
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, kThingKey, L"OldValue"), L"<missing>");
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, kThingKey, L""), L"Thing Class");
    // A key without the flag is written into, not replaced.
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, L"Test.Thing.1\\Kept", L""), L"not forced");
}

TEST_F(RegistrarApply, PlainKeysGoOnceEmptyButStayForOthersSubkeys)
{
    // No key here has a flag. Product carries a default value, a named value and the bare subkey
    // Leaf, so its removal has to clear all three kinds before the key can go.
    const wchar_t script[] = L"HKCU { Software { Vendor { Product = s 'p' { val Setting = d 1 Leaf } } } }";
    ASSERT_EQ(Register(script), S_OK) << m_error;
    AddKey(HKEY_CURRENT_USER, L"Software\\Vendor\\OtherProduct");
    // A foreign value, unlike a foreign subkey, does not hold a plain key back: it is lost
    // together with Product.
    AddValue(HKEY_CURRENT_USER, L"Software\\Vendor\\Product", L"Foreign", L"kept");
    ASSERT_EQ(Unregister(script), S_OK) << m_error;
    // Product had nothing but values left: it goes. Vendor keeps another program's subkey.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Vendor\\Product"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Vendor\\OtherProduct"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Vendor"));

    // With another program's subkey inside it, a plain key stays but loses the script's values.
    ASSERT_EQ(Register(script), S_OK) << m_error;
    AddKey(HKEY_CURRENT_USER, L"Software\\Vendor\\Product\\Plugin");
    ASSERT_EQ(Unregister(script), S_OK) << m_error;
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Vendor\\Product\\Plugin"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Vendor\\Product\\Leaf"));
    CRegKey product;
    ASSERT_EQ(product.Open(HKEY_CURRENT_USER, L"Software\\Vendor\\Product"), ERROR_SUCCESS);
    std::uint32_t n = 0;
    // The key was opened successfully just before, so "not found" can only mean that the value is
    // gone, not the key.
    EXPECT_EQ(RegQueryDword(product.get(), L"Setting", &n), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistrarApply, DeleteRemovesAKeyAtRegistrationAndNotAtUnregistration)
{
    // The value lies one level below Old, so Delete has to take a whole tree and not just an empty
    // key.
    AddValue(HKEY_CURRENT_USER, L"Software\\Old\\Deep", L"v", L"1");
    const wchar_t script[] = L"HKCU { Software { Delete Old NoRemove New } }";
    ASSERT_EQ(Register(script), S_OK) << m_error;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Old"));
    // Puts Old back, since the registration has just deleted it. Without this the unregistration
    // would have nothing it could wrongly remove, and the check below would prove nothing.
    AddKey(HKEY_CURRENT_USER, L"Software\\Old");
    ASSERT_EQ(Unregister(script), S_OK) << m_error;
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Old"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\New"));
}

TEST_F(RegistrarApply, UnregisteringWhatWasNeverRegisteredWritesNothing)
{
    const std::wstring before = DumpWholeRegistry();
    EXPECT_EQ(Unregister(kClassScript), S_OK) << m_error;
    // A missing key counts as success in both modes. The dump afterwards also shows that the
    // search for keys to remove has not created any, such as the NoRemove key CLSID.
    EXPECT_EQ(Unregister(kClassScript, Options{true}), S_OK) << m_error;
    EXPECT_EQ(DumpWholeRegistry(), before);
}

TEST_F(RegistrarApply, PerUserWritesClassesUnderTheUsersClasses)
{
    const Options perUser{true};
    ASSERT_EQ(Register(kClassScript, perUser), S_OK) << m_error;
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kThingKey, L""), L"Thing Class");
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, L"Software\\Classes\\Test.Thing.1", L""), L"Thing Class");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Test.Thing.1"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kThingKey));
    // The merged view sees them.
    EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, kThingKey, L""), L"Thing Class");

    ASSERT_EQ(Unregister(kClassScript, perUser), S_OK) << m_error;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kThingKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Test.Thing.1"));
    // NoRemove holds in the user's tree as well: CLSID stays behind there although this script
    // created it.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID"));
}

TEST_F(RegistrarApply, PerUserLeavesTheMachinesClassesAndOtherRootsAlone)
{
    // Leaves the class in the machine's tree only. The per-user removal below then finds nothing
    // of its own; if it went through the merged HKCR view instead, it would reach this key and
    // delete it.
    ASSERT_EQ(Register(kClassScript), S_OK) << m_error; // per machine
    const Options perUser{true};
    const wchar_t other[] = L"HKLM { Software { MachineKey } } HKCU { Software { UserKey } }";
    ASSERT_EQ(Register(other, perUser), S_OK) << m_error;
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, L"Software\\MachineKey")) << "only HKCR is redirected";
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, L"Software\\UserKey"));
    // Removing the per-user registration does not touch the machine's.
    ASSERT_EQ(Unregister(kClassScript, perUser), S_OK) << m_error;
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kThingKey, L""),
              L"Thing Class");
}

// A script that does not parse writes nothing, not even the roots before the fault.
TEST_F(RegistrarApply, BrokenScriptsWriteNothing)
{
    // The faults in turn: a number that is none, a root that is not accepted, a name without a
    // replacement, and one closing brace too few. In the first two a complete HKCU block comes
    // before the fault, so writing while still parsing would leave First behind.
    const wchar_t* const broken[] = {
        L"HKCU { Software { First } }\nHKCU { Software { Second = d 'x' } }",
        L"HKCU { Software { First } }\nHKEY_USERS { Default }",
        L"HKCU { Software { First = s '%UNKNOWN%' } }",
        L"HKCU { Software { First { Unclosed } }",
    };
    const std::wstring before = DumpWholeRegistry();
    for (const wchar_t* script : broken) {
        EXPECT_TRUE(FAILED(Register(script))) << std::wstring(script);
        EXPECT_FALSE(m_error.empty()) << "the failure says why";
        EXPECT_EQ(DumpWholeRegistry(), before) << std::wstring(script);
        EXPECT_TRUE(FAILED(Unregister(script)));
    }
}

TEST_F(RegistrarApply, ScriptsCannotReachOutsideTheirKey)
{
    // The witness for everything below: if any of these names were taken as Software or its
    // parent, a forced removal would carry Keep away too.
    AddValue(HKEY_CURRENT_USER, L"Software\\Keep", L"", L"precious");
    // Names with path-like text are single key names, never a way up the tree.
    ASSERT_EQ(Register(L"HKCU { Software { ForceRemove '..' ForceRemove '.' } }"), S_OK) << m_error;
    ASSERT_EQ(Unregister(L"HKCU { Software { ForceRemove '..' ForceRemove '.' } }"), S_OK) << m_error;
    // A name that is no name at all would stand for Software itself.
    for (const wchar_t* script : {L"HKCU { Software { ForceRemove '' } }", L"HKCU { Software { Delete '\\' } }",
                                  L"HKCU { Software { ForceRemove '\\\\' = s 'x' } }"}) {
        // In the C++ literals '\\' is one backslash in the script and '\\\\' is two, so these
        // names consist of nothing but separators or nothing at all. They have to be refused in
        // both directions, because removal deletes ForceRemove keys as well.
        EXPECT_TRUE(FAILED(Register(script))) << std::wstring(script);
        EXPECT_TRUE(FAILED(Unregister(script))) << std::wstring(script);
    }
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, L"Software\\Keep", L""), L"precious");
}

TEST_F(RegistrarApply, ReplacementsWithQuotesRegisterWhole)
{
    // Calls RegisterScript directly because the fixture's Register always passes kReplacements. In
    // a script's own text a quote has to be doubled, but a replacement arrives with a single one.
    // Put in unchanged, it would end the string after "/home/o" and leave the rest as stray script
    // text.
    const Replacements r{{L"MODULE", L"/home/o'brien/lib/libvantro.so"}};
    ASSERT_EQ(RegisterScript(L"HKCU { Software { Module = s '%MODULE%' } }", r, {}, &m_error), S_OK) << m_error;
    EXPECT_EQ(RegistryString(HKEY_CURRENT_USER, L"Software\\Module", L""), L"/home/o'brien/lib/libvantro.so");
}

} // namespace
