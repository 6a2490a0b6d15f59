// Registry scripts as any bytes (read as UTF-8): the reader never crashes or hangs, a failure
// keeps nothing and says why, and a tree it accepts, written out again with every name
// quoted, reads back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registrar/Registrar.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

using platform::registrar::Key;
using platform::registrar::Root;
using platform::registrar::Value;

// Doubles each apostrophe and percent sign so that the parser reads them as text: o'b%c is written
// as 'o''b%%c'.
std::wstring Quote(const std::wstring& text)
{
    std::wstring out = L"'";
    for (wchar_t c : text) {
        out.push_back(c);
        if (c == L'\'' || c == L'%')
            out.push_back(c); // '' is one quote, %% one percent sign
    }
    return out + L"'";
}

std::wstring WriteValue(const Value& v)
{
    // Each type gets its own prefix letter; a type outside these three falls out of the switch and
    // aborts.
    switch (v.type) {
    case Value::Type::String:
        return L"s " + Quote(v.text);
    case Value::Type::Dword:
        return L"d " + std::to_wstring(v.dword);
    case Value::Type::Binary: {
        static const wchar_t digits[] = L"0123456789abcdef";
        std::wstring hex;
        for (auto b : v.bytes) {
            // The high half of the byte goes first, so 0x3f is written as 3f.
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        return L"b '" + hex + L"'";
    }
    }
    std::abort();
}

void WriteKey(const Key& key, std::wstring& out)
{
    static const wchar_t* const flags[] = {L"", L"NoRemove ", L"ForceRemove ", L"Delete "};
    // The flag's numeric value picks the prefix, so this table must stay in the order of the
    // enum's values.
    out += flags[static_cast<int>(key.flag)] + Quote(key.name);
    // The default value stands between the key's name and its opening brace, while named values
    // and subkeys go inside the braces.
    if (key.hasDefault)
        out += L" = " + WriteValue(key.defaultValue);
    out += L"\n{\n";
    for (const auto& [name, value] : key.values)
        out += L"val " + Quote(name) + L" = " + WriteValue(value) + L"\n";
    for (const auto& sub : key.subkeys)
        WriteKey(sub, out);
    out += L"}\n";
}

bool Same(const Value& a, const Value& b)
{
    // Only the field that belongs to the shared type is compared; whatever the other fields hold
    // doesn't count.
    return a.type == b.type && (a.type != Value::Type::String || a.text == b.text) &&
           (a.type != Value::Type::Dword || a.dword == b.dword) && (a.type != Value::Type::Binary || a.bytes == b.bytes);
}

bool Same(const Key& a, const Key& b)
{
    // The sizes are compared first because the loops below index both lists with one counter.
    // Values and subkeys must also match in order, and a default value counts only when hasDefault
    // is set.
    if (a.flag != b.flag || a.name != b.name || a.hasDefault != b.hasDefault ||
        (a.hasDefault && !Same(a.defaultValue, b.defaultValue)) || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].first != b.values[i].first || !Same(a.values[i].second, b.values[i].second))
            return false;
    for (size_t i = 0; i < a.subkeys.size(); ++i)
        if (!Same(a.subkeys[i], b.subkeys[i]))
            return false;
    return true;
}

void CheckNames(const Key& key)
{
    // True for an empty name and for one made only of backslashes; a\b passes.
    if (key.name.find_first_not_of(L'\\') == std::wstring::npos)
        std::abort(); // a name that stands for its parent
    for (const auto& sub : key.subkeys)
        CheckNames(sub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring script = platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    // MODULE's value holds an apostrophe and braces, which are also script syntax, so an accepted
    // tree can carry them in its texts and Quote has to keep them intact.
    const platform::registrar::Replacements replacements{{L"MODULE", L"/home/o'brien/{lib}/libvantro.so"},
                                                         {L"APPID", L"{B1D5E7A2-3C49-4F8B-8E06-9A2C7D41F5B3}"},
                                                         {L"CLSID", L"{5E2B7C14-93A1-4D6F-B0C8-7A1F3E9D2C65}"},
                                                         {L"EMPTY", L""}};
    std::vector<Root> roots;
    std::wstring error;
    // Refusing a script is a normal result for arbitrary bytes, so the run ends here without an
    // abort once the error and the empty roots are confirmed.
    if (!platform::registrar::ParseScript(script, replacements, roots, error)) {
        if (error.empty() || !roots.empty())
            std::abort();
        return 0;
    }
    if (!error.empty())
        std::abort();
    std::wstring written;
    for (const auto& root : roots) {
        if (!platform::RegRootFromName(root.name))
            std::abort();
        for (const auto& key : root.keys)
            CheckNames(key);
        // Root names are written without quotes, unlike key names.
        written += root.name + L"\n{\n";
        for (const auto& key : root.keys)
            WriteKey(key, written);
        written += L"}\n";
    }
    std::vector<Root> again;
    // No replacements are passed this time: the first parse has already put their values into the
    // tree, and Quote has doubled the percent signs that remain. The root count is checked here so
    // that the loop below can index both lists.
    if (!platform::registrar::ParseScript(written, {}, again, error) || again.size() != roots.size())
        std::abort();
    for (size_t i = 0; i < roots.size(); ++i) {
        if (again[i].name != roots[i].name || again[i].keys.size() != roots[i].keys.size())
            std::abort();
        for (size_t k = 0; k < roots[i].keys.size(); ++k)
            if (!Same(again[i].keys[k], roots[i].keys[k]))
                std::abort();
    }
    return 0;
}
