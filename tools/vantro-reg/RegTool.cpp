/*
 * Carries out command lines that query, add or delete registry keys and values, talking through
 * the streams its caller passes in. Run answers requests for help, then ParseArgs turns the words
 * into one Options, which Query, Add or Delete reads without changing. Query and Delete open their
 * key through OpenTarget, so a missing key or value ends them before anything is printed or asked,
 * while Add creates its key. Overwriting and deleting pass through GoAhead, which /f satisfies
 * without reading input. The exit code is 0 or 1; errors go to err, but the notice of a canceled
 * operation goes to out.
 */
#include "tools/vantro-reg/RegTool.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <istream>
#include <optional>
#include <ostream>

#include "platform/error/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace vantro::regtool {
namespace {

using namespace platform;

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";
constexpr const char* kCanceled = "The operation was canceled by the user.";

std::wstring Upper(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return s;
}

// The command line after ParseArgs: operation is in upper case, rootName has RegRootName's
// spelling and subKey has no backslash at its end. The optionals tell a switch that was not given
// from one given with empty text, a difference Add depends on.
struct Options {
  std::wstring operation;
  HKEY root = nullptr;
  std::wstring rootName;
  std::wstring subKey;
  std::optional<std::wstring> valueName;  // /v NAME, or "" for /ve
  bool allValues = false;                 // /va
  std::optional<std::wstring> type;
  std::optional<std::wstring> data;
  bool force = false;
  bool recursive = false;
};

std::string N(std::wstring_view w) { return WideToNarrow(w); }

// A failed registry call, in the system's words ("ERROR: Access is denied.").
int Failure(std::ostream& err, LSTATUS status) {
  // This status gets the same sentence OpenTarget prints, so a missing key or value reads alike
  // wherever it is noticed.
  if (status == ERROR_FILE_NOT_FOUND)
    err << kNotFound << "\n";
  else
    err << "ERROR: " << N(ErrorText(status)) << "\n";
  return 1;
}

// Returns the exit code, so callers can return or store it directly. An empty op, used when the
// operation itself is wrong, makes the hint name no operation.
int Syntax(std::ostream& err, const std::wstring& op, const std::string& why) {
  err << "ERROR: Invalid syntax. " << why << "\n";
  err << "Type \"vantro-reg " << (op.empty() ? std::string("") : N(Upper(op)) + " ") << "/?\" for usage.\n";
  return 1;
}

void Usage(std::ostream& out) {
  out << "vantro-reg query  KEY [/v NAME | /ve] [/s]\n"
         "vantro-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
         "vantro-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
         "\n"
         "  KEY   ROOT\\SubKey, ROOT one of HKCU, HKLM, HKCR (or HKEY_CURRENT_USER, ...)\n"
         "  TYPE  REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_BINARY\n"
         "  DATA  REG_DWORD: decimal or 0x hexadecimal; REG_BINARY: hexadecimal digits\n";
}

// A key's default value is the one whose name is empty.
std::wstring ShownName(const std::wstring& name) { return name.empty() ? L"(Default)" : name; }

// Covers more types than Add can write, since a query may meet values stored by other programs.
// Type 8, for one, prints as REG_UNKNOWN(8).
std::string TypeName(std::uint32_t type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case 7: return "REG_MULTI_SZ";
    case 11: return "REG_QWORD";
    default: return "REG_UNKNOWN(" + std::to_string(type) + ")";
  }
}

// Two digits a byte, high half first: 0x3F gives digits[3] and digits[15], "3F". ParseData reads
// REG_BINARY text in the same order.
std::string Hex(const std::vector<std::uint8_t>& data) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (auto b : data) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// The type alone does not decide the format, as stored data may not fit its type. Four bytes of
// REG_DWORD holding 255 print as 0xff, but three bytes fall through to six hexadecimal digits, as
// do strings whose size is no multiple of wchar_t.
std::string DataText(const RegValue& v) {
  if (v.type == REG_DWORD && v.data.size() == 4) {
    std::uint32_t d;
    std::memcpy(&d, v.data.data(), 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", d);
    return buf;
  }
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && v.data.size() % sizeof(wchar_t) == 0)
    return N(RegDataToString(v.data));
  return Hex(v.data);
}

void PrintValue(std::ostream& out, const RegValue& v) {
  out << "    " << N(ShownName(v.name)) << "    " << TypeName(v.type) << "    " << DataText(v) << "\n";
}

// On false the message is already on err and *code holds the exit code; on true *code is
// untouched.
bool ParseArgs(const std::vector<std::wstring>& args, Options* o, std::ostream& err, int* code) {
  o->operation = args.empty() ? L"" : Upper(args[0]);
  if (o->operation != L"QUERY" && o->operation != L"ADD" && o->operation != L"DELETE") {
    *code = Syntax(err, L"", args.empty() ? "No operation given." : "Unknown operation.");
    return false;
  }
  if (args.size() < 2) {
    *code = Syntax(err, o->operation, "No key given.");
    return false;
  }
  const std::wstring& key = args[1];
  // Without a backslash, find gives npos and substr takes the whole word, so "HKCU" alone is a
  // root with an empty subKey.
  const std::size_t slash = key.find(L'\\');
  o->rootName = key.substr(0, slash);
  o->root = RegRootFromName(o->rootName);
  if (!o->root) {
    *code = Syntax(err, o->operation, "The key must start with HKCU, HKLM or HKCR.");
    return false;
  }
  // Output then shows one spelling of the root, whichever accepted form was typed.
  o->rootName = RegRootName(o->root);
  // Backslashes at the end are dropped, so "HKCU\Software\" leaves "Software" and joined names get
  // no doubled separator.
  o->subKey = slash == std::wstring::npos ? L"" : key.substr(slash + 1);
  while (!o->subKey.empty() && o->subKey.back() == L'\\') o->subKey.pop_back();
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::wstring sw = Upper(args[i]);
    // Moves i past the value, so the loop does not take it for a switch: "/v /f" names a value
    // "/f". When the value is missing, i stays put and the error below names the switch.
    auto needValue = [&](std::optional<std::wstring>* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    bool ok = true;
    // /v and /ve share valueName, so a second one of either is refused before it takes a value. A
    // repeated /t or /d replaces the earlier one. Switches that don't belong to the operation end
    // in the last branch.
    if (sw == L"/V" || sw == L"-V") ok = !o->valueName && needValue(&o->valueName);
    else if (sw == L"/VE" || sw == L"-VE") { ok = !o->valueName; o->valueName = L""; }
    else if ((sw == L"/VA" || sw == L"-VA") && o->operation == L"DELETE") o->allValues = true;
    else if ((sw == L"/T" || sw == L"-T") && o->operation == L"ADD") ok = needValue(&o->type);
    else if ((sw == L"/D" || sw == L"-D") && o->operation == L"ADD") ok = needValue(&o->data);
    else if ((sw == L"/F" || sw == L"-F") && o->operation != L"QUERY") o->force = true;
    else if ((sw == L"/S" || sw == L"-S") && o->operation == L"QUERY") o->recursive = true;
    else ok = false;
    if (!ok) {
      *code = Syntax(err, o->operation, "Unexpected or incomplete argument \"" + N(args[i]) + "\".");
      return false;
    }
  }
  // Tested after the loop, so the order of the switches makes no difference.
  if (o->allValues && o->valueName) {
    *code = Syntax(err, o->operation, "/va cannot go with /v or /ve.");
    return false;
  }
  return true;
}

std::wstring FullName(const Options& o, const std::wstring& sub) {
  return sub.empty() ? o.rootName : o.rootName + L"\\" + sub;
}

// sub is the path below the root and serves for printing; children are opened by their own name
// relative to key. Without /s the children are listed by name, with it each prints its own heading
// in the recursive call.
void QueryKey(std::ostream& out, const Options& o, HKEY key, const std::wstring& sub) {
  out << "\n" << N(FullName(o, sub)) << "\n";
  std::vector<RegValue> values;
  RegEnumValues(key, &values);
  for (const auto& v : values) PrintValue(out, v);
  std::vector<std::wstring> children;
  RegEnumKeys(key, &children);
  if (!o.recursive) {
    if (!values.empty() && !children.empty()) out << "\n";
    for (const auto& c : children) out << N(FullName(o, sub.empty() ? c : sub + L"\\" + c)) << "\n";
    return;
  }
  for (const auto& c : children) {
    // A child that cannot be opened is left out and the query goes on. The handle lives for one
    // pass, so the recursion holds one open per level.
    CRegKey child;
    if (child.Open(key, c, KEY_READ) == ERROR_SUCCESS) QueryKey(out, o, child.get(), sub.empty() ? c : sub + L"\\" + c);
  }
}

// Opens the key of the command line and, when it names a value, reads that value into v;
// false, once err says so, when either is missing.
bool OpenTarget(const Options& o, std::uint32_t access, CRegKey& key, RegValue& v, std::ostream& err) {
  // The order matters: the value is read through the key just opened. Without a value name, v
  // stays as it was.
  if (key.Open(o.root, o.subKey, access) != ERROR_SUCCESS ||
      (o.valueName && RegGetValue(key.get(), *o.valueName, &v) != ERROR_SUCCESS)) {
    err << kNotFound << "\n";
    return false;
  }
  return true;
}

int Query(const Options& o, std::ostream& out, std::ostream& err) {
  CRegKey key;
  RegValue v;
  if (!OpenTarget(o, KEY_READ, key, v, err)) return 1;
  if (o.valueName) {
    out << "\n" << N(FullName(o, o.subKey)) << "\n";
    PrintValue(out, v);
    out << "\n";
    return 0;
  }
  QueryKey(out, o, key.get(), o.subKey);
  out << "\n";
  return 0;
}

// The first letter decides, so "y" and "Yes" agree while an empty line declines. End of input
// counts as no, so a run without a terminal changes nothing unless /f is given.
bool Confirm(std::istream& in, std::ostream& out, const std::string& question) {
  out << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) {
    out << "\n";
    return false;
  }
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// True when /f is given or the user agrees; otherwise says the operation was canceled.
bool GoAhead(const Options& o, std::istream& in, std::ostream& out, const std::string& question) {
  if (o.force || Confirm(in, out, question)) return true;
  out << kCanceled << "\n";
  return false;
}

// On false, why holds the reason and the caller prints it. Empty text is accepted for every type:
// it gives 0 for REG_DWORD and no bytes for REG_BINARY.
bool ParseData(std::uint32_t type, const std::wstring& text, std::vector<std::uint8_t>* data, std::string* why) {
  if (type == REG_DWORD) {
    std::uint32_t d = 0;  // no data: 0
    if (!text.empty() && !RegParseDword(text, &d)) {
      *why = "REG_DWORD data must be a number from 0 to 4294967295 (decimal or 0x hexadecimal).";
      return false;
    }
    // The four bytes keep the machine's own order, which DataText's memcpy relies on when it reads
    // them back.
    data->assign(reinterpret_cast<const std::uint8_t*>(&d), reinterpret_cast<const std::uint8_t*>(&d) + 4);
    return true;
  }
  if (type == REG_BINARY) {
    if (text.size() % 2 != 0) {
      *why = "REG_BINARY data must be an even number of hexadecimal digits.";
      return false;
    }
    data->clear();
    // The even length checked above keeps text[i + 1] in range. "0aFF" gives 0 * 16 + 10 = 10 and
    // 15 * 16 + 15 = 255, the bytes 0A FF.
    for (std::size_t i = 0; i < text.size(); i += 2) {
      auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
      };
      int hi = digit(text[i]), lo = digit(text[i + 1]);
      if (hi < 0 || lo < 0) {
        *why = "REG_BINARY data must be hexadecimal digits.";
        return false;
      }
      data->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
  }
  *data = RegStringToData(text);
  return true;
}

// Type and data are checked before the key is created, so a mistake in them leaves the registry
// untouched.
int Add(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  std::uint32_t type = REG_SZ;
  if (o.type) {
    const std::wstring t = Upper(*o.type);
    if (t == L"REG_SZ") type = REG_SZ;
    else if (t == L"REG_EXPAND_SZ") type = REG_EXPAND_SZ;
    else if (t == L"REG_DWORD") type = REG_DWORD;
    else if (t == L"REG_BINARY") type = REG_BINARY;
    else return Syntax(err, o.operation, "Unsupported type \"" + N(*o.type) + "\".");
  }
  if ((o.type || o.data) && !o.valueName) {
    // /t or /d without /v writes the default value, as `reg` does.
  }
  std::vector<std::uint8_t> data;
  std::string why;
  if (!ParseData(type, o.data.value_or(L""), &data, &why)) return Syntax(err, o.operation, why);
  // A root alone names nothing to create; with /v, /ve or /d the call goes on and writes a value
  // on the root itself.
  if (o.subKey.empty() && !o.valueName && !o.data) return Syntax(err, o.operation, "No key to add.");

  CRegKey key;
  // Create also opens a key that exists already. A key made here has no values yet, so the
  // overwrite question below arises for older keys, and a "no" leaves no new key behind.
  if (LSTATUS st = key.Create(o.root, o.subKey, KEY_ALL_ACCESS); st != ERROR_SUCCESS) return Failure(err, st);
  // With no value switch at all the key is the whole job. /ve counts as one, because valueName is
  // then set, though empty.
  if (!o.valueName && !o.data && !o.type) {
    out << kDone << "\n";
    return 0;
  }
  const std::wstring name = o.valueName.value_or(L"");
  RegValue existing;
  if (!o.force && RegGetValue(key.get(), name, &existing) == ERROR_SUCCESS &&
      !GoAhead(o, in, out, "Value " + N(ShownName(name)) + " exists, overwrite"))
    return 1;
  if (LSTATUS st = RegSetValueEx(key.get(), name, type, data.data(), static_cast<std::uint32_t>(data.size()));
      st != ERROR_SUCCESS)
    return Failure(err, st);
  out << kDone << "\n";
  return 0;
}

// Removes one value, all values or the whole key, in that order of choice. OpenTarget comes first,
// so nobody is asked about something that isn't there.
int Delete(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  CRegKey key;
  RegValue v;
  if (!OpenTarget(o, KEY_ALL_ACCESS, key, v, err)) return 1;
  if (o.valueName) {
    if (!GoAhead(o, in, out, "Delete the registry value " + N(ShownName(*o.valueName)))) return 1;
    if (LSTATUS st = RegDeleteValue(key.get(), *o.valueName); st != ERROR_SUCCESS) return Failure(err, st);
  } else if (o.allValues) {
    if (!GoAhead(o, in, out, "Delete all values under the registry key " + N(FullName(o, o.subKey)))) return 1;
    // The names are collected before the first deletion, since deleting during an enumeration
    // would shift the values still to come. One that has vanished meanwhile is passed over;
    // another error stops the loop, and values deleted before it stay deleted.
    std::vector<RegValue> values;
    RegEnumValues(key.get(), &values);
    for (const auto& v : values)
      if (LSTATUS st = RegDeleteValue(key.get(), v.name); st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND)
        return Failure(err, st);
  } else {
    // The limit is on the key itself: /v, /ve and /va do work on a root.
    if (o.subKey.empty()) return Syntax(err, o.operation, "A root key cannot be deleted.");
    if (!GoAhead(o, in, out, "Permanently delete the registry key " + N(FullName(o, o.subKey)))) return 1;
    // Windows keeps a deleted key until its last handle is closed, so this one is given up first.
    // RegDeleteTree starts from the root and doesn't need it.
    key.Close();
    if (LSTATUS st = RegDeleteTree(o.root, o.subKey); st != ERROR_SUCCESS) return Failure(err, st);
  }
  out << kDone << "\n";
  return 0;
}

}  // namespace

int Run(const std::vector<std::wstring>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // Help is looked for before parsing, because ParseArgs would take the "/?" in "add /?" for a key
  // and reject its root. A call without words gets the same text, but on err and with exit code 1.
  if (args.empty() || args[0] == L"/?" || args[0] == L"-h" || args[0] == L"--help" ||
      (args.size() >= 2 && args[1] == L"/?")) {
    Usage(args.empty() ? err : out);
    return args.empty() ? 1 : 0;
  }
  Options o;
  int code = 0;
  if (!ParseArgs(args, &o, err, &code)) return code;
  if (o.operation == L"QUERY") return Query(o, out, err);
  if (o.operation == L"ADD") return Add(o, in, out, err);
  // ParseArgs lets three operations through, so what is left here is DELETE.
  return Delete(o, in, out, err);
}

}  // namespace vantro::regtool
