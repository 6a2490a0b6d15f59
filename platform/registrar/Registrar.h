#pragma once
// Registry scripts in the registrar's syntax, registered and unregistered against the
// registry:
//
//     HKCR
//     {
//         NoRemove CLSID
//         {
//             ForceRemove {5E2B7C14-...} = s 'VantroHelper Class'
//             {
//                 InprocServer32 = s '%MODULE%'
//                 {
//                     val ThreadingModel = s 'Apartment'
//                 }
//             }
//         }
//     }
//
// A root (HKCR, HKCU, HKLM or their long names) holds keys; a key may have a default value
// ("= TYPE VALUE"), named values ("val NAME = TYPE VALUE") and subkeys in braces. Types: s
// (string), d (number, decimal or 0x hex), b (binary, hex digits). Names and values are bare
// words or quoted with ' (a doubled '' is one quote). "%NAME%" is replaced from the script's
// replacement table ("%%" is one "%"). Flags before a key name:
//   NoRemove    the key stays at unregistration (its subkeys are still processed);
//   ForceRemove the key is deleted whole before registering it and at unregistration;
//   Delete      the key is deleted whole at registration.
// At unregistration a key without a flag loses the values the script names and is deleted
// once no subkey is left in it.
#include <map>
#include <string>
#include <vector>

#include "platform/com/Types.h"

namespace platform::registrar {

struct Value {
    enum class Type { String, Dword, Binary } type = Type::String;
    std::wstring text;
    std::uint32_t dword = 0;
    std::vector<std::uint8_t> bytes;
};

struct Key {
    enum class Flag { None, NoRemove, ForceRemove, Delete } flag = Flag::None;
    std::wstring name;
    bool hasDefault = false;
    Value defaultValue;
    std::vector<std::pair<std::wstring, Value>> values;
    std::vector<Key> subkeys;
};

struct Root {
    std::wstring name; // as written: "HKCR", "HKEY_LOCAL_MACHINE", ...
    std::vector<Key> keys;
};

using Replacements = std::map<std::wstring, std::wstring>;

// Parses a script; false with a message naming the place in error.
bool ParseScript(const std::wstring& script, const Replacements& replacements, std::vector<Root>& roots,
                 std::wstring& error);

struct Options {
    // HKCR stands for the current user's classes (HKCU\Software\Classes) instead of the
    // merged view.
    bool perUser = false;
};

// Registers or unregisters a script. S_OK, or a failure code when the script does not parse
// or a key or value cannot be written (the error names it).
HRESULT RegisterScript(const std::wstring& script, const Replacements& replacements, const Options& options,
                       std::wstring* error = nullptr);
HRESULT UnregisterScript(const std::wstring& script, const Replacements& replacements, const Options& options,
                         std::wstring* error = nullptr);

} // namespace platform::registrar
