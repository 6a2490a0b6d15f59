/*
 * Turns a registry script into a tree of roots, keys and values, then writes that tree to the
 * registry or removes it again. The text first has its placeholders replaced, is then cut into
 * tokens, and a recursive parser builds the tree from them. Only a script that parses to its end
 * reaches the applying step, so a syntax error leaves the registry untouched. Applying walks the
 * tree from the top, with each key's open handle serving as the parent for its subkeys, and stops
 * at the first failure with what was done so far left in place. The first error message recorded
 * is the one the caller sees.
 */
#include "platform/registrar/Registrar.h"

#include <cwctype>

#include "platform/registry/Registry.h"

namespace platform::registrar {

namespace {

std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

// Puts the replacements in. Inside a quoted text a quote of the replacement is doubled, so a
// replacement is always text and never changes the script's structure ("/home/o'brien/...").
bool Substitute(const std::wstring& script, const Replacements& replacements, std::wstring& out, std::wstring& error)
{
    out.clear();
    bool quoted = false; // a doubled quote toggles twice and leaves it as it was
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != L'%') {
            if (script[i] == L'\'')
                quoted = !quoted;
            out.push_back(script[i]);
            continue;
        }
        // Placeholders are resolved before any token is cut, so a plain percent sign must be
        // written as %% inside quoted texts as well.
        size_t end = script.find(L'%', i + 1);
        if (end == std::wstring::npos) {
            error = L"a \"%\" without its closing \"%\"";
            return false;
        }
        std::wstring name = script.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out.push_back(L'%');
        } else {
            // The exact spelling wins. Only when it is missing are the names compared without
            // regard to case, and if several then match, the last one in the map's order is taken.
            auto it = replacements.find(name);
            if (it == replacements.end()) {
                for (const auto& [key, value] : replacements)
                    if (Lower(key) == Lower(name))
                        it = replacements.find(key);
            }
            if (it == replacements.end()) {
                error = L"no replacement for %" + name + L"%";
                return false;
            }
            // The value goes straight to the output and is not scanned again, so a percent sign in
            // it stays as it is. With X standing for a'b, '%X%' becomes 'a''b', which the lexer
            // reads back as a'b.
            for (wchar_t c : it->second) {
                out.push_back(c);
                if (quoted && c == L'\'')
                    out.push_back(c);
            }
        }
        // Moves to the closing percent sign; the loop's own increment then steps past it.
        i = end;
    }
    return true;
}

// The text is filled for words and quoted texts only. Words and quoted texts are kept apart
// because keywords, value types and root names count only when they are bare.
struct Token {
    enum class Kind { Open, Close, Equals, Word, Quoted, End } kind;
    std::wstring text;
    int line = 1;
};

// Cuts the script into tokens on demand. It keeps a reference to the text, which must outlive it.
// Next returns false only for a quoted text left open; the end of the script is a successful End
// token, and asking again gives End again.
class CLexer {
public:
    explicit CLexer(const std::wstring& text) : m_text(text) {}

    bool Next(Token& token, std::wstring& error)
    {
        // Braces left over from a word such as }} are handed out before any more text is read.
        if (!m_pending.empty()) {
            token = m_pending.front();
            m_pending.erase(m_pending.begin());
            return true;
        }
        while (m_pos < m_text.size() && std::iswspace(static_cast<wint_t>(m_text[m_pos]))) {
            if (m_text[m_pos] == L'\n')
                ++m_line;
            ++m_pos;
        }
        // The line is noted before the token is read, so a quoted text that spans several lines is
        // reported at the line where it begins.
        token = {Token::Kind::End, {}, m_line};
        if (m_pos >= m_text.size())
            return true;
        wchar_t c = m_text[m_pos];
        if (c == L'=') {
            ++m_pos;
            token.kind = Token::Kind::Equals;
            return true;
        }
        if (c == L'\'') {
            ++m_pos;
            std::wstring text;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    error = L"line " + std::to_wstring(token.line) + L": a quoted text is not closed";
                    return false;
                }
                wchar_t q = m_text[m_pos++];
                if (q == L'\'') {
                    // Two quotes in a row inside the text stand for one: 'it''s' gives it's. An
                    // opening quote followed by a single closing one gives an empty text, which is
                    // still a Quoted token.
                    if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                        text.push_back(L'\'');
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (q == L'\n')
                    ++m_line;
                text.push_back(q);
            }
            token.kind = Token::Kind::Quoted;
            token.text = text;
            return true;
        }
        // A brace does not end a word, so CLSID{ is one name and an opening brace needs a space
        // before it. The word has at least one character here, because blanks, equals signs and
        // quotes were dealt with above.
        std::wstring word;
        while (m_pos < m_text.size() && !std::iswspace(static_cast<wint_t>(m_text[m_pos])) && m_text[m_pos] != L'=' &&
               m_text[m_pos] != L'\'')
            word.push_back(m_text[m_pos++]);
        // A word of braces only is that many braces; any other word is a name ("{GUID}").
        if (word.find_first_not_of(L"{}") == std::wstring::npos) {
            // The queue is empty at this point, so its front is the first brace of this word. For
            // }} one Close is returned now and the second by the next call.
            for (wchar_t b : word)
                m_pending.push_back({b == L'{' ? Token::Kind::Open : Token::Kind::Close, {}, token.line});
            token = m_pending.front();
            m_pending.erase(m_pending.begin());
            return true;
        }
        token.kind = Token::Kind::Word;
        token.text = word;
        return true;
    }

private:
    const std::wstring& m_text;
    size_t m_pos = 0;
    int m_line = 1;
    std::vector<Token> m_pending;
};

// Recursive parser with one token of lookahead in m_token. Each parsing method starts on the first
// token of its construct and, when it succeeds, leaves m_token on the one after it; a new method
// has to keep to this.
class CParser {
public:
    CParser(const std::wstring& text, std::wstring& error) : m_lexer(text), m_error(error) {}

    bool Script(std::vector<Root>& roots)
    {
        if (!Advance())
            return false;
        while (m_token.kind != Token::Kind::End) {
            if (m_token.kind != Token::Kind::Word)
                return Fail(L"a root key name was expected");
            // Checking the root here makes an unknown name fail the parse, before anything in the
            // registry has been changed.
            if (!RegRootFromName(m_token.text))
                return Fail(L"the root \"" + m_token.text + L"\" is not known");
            Root root;
            root.name = m_token.text;
            if (!Advance() || !Expect(Token::Kind::Open, L"\"{\" after the root key") || !KeyList(root.keys, 0))
                return false;
            roots.push_back(std::move(root));
        }
        return true;
    }

private:
    // Bounds the recursion here and in the applying step, which follows the same tree. Top-level
    // keys have depth 0 and a body is parsed one deeper, so a key at depth 64 is accepted but may
    // not have a body.
    static constexpr int kMaxDepth = 64;

    bool Advance() { return m_lexer.Next(m_token, m_error); }
    bool Fail(const std::wstring& what)
    {
        // A message already set is kept, so m_error must be empty when parsing starts; ParseScript
        // sees to that.
        if (m_error.empty())
            m_error = L"line " + std::to_wstring(m_token.line) + L": " + what;
        return false;
    }
    bool Expect(Token::Kind kind, const std::wstring& what)
    {
        if (m_token.kind != kind)
            return Fail(what + L" was expected");
        return Advance();
    }
    bool IsName() const { return m_token.kind == Token::Kind::Word || m_token.kind == Token::Kind::Quoted; }

    // The keys up to and including the closing brace.
    bool KeyList(std::vector<Key>& keys, int depth)
    {
        // A script that ends too early cannot keep this loop running, because OneKey fails on the
        // End token.
        while (m_token.kind != Token::Kind::Close)
            if (!OneKey(keys, depth))
                return false;
        return Advance();
    }

    // A key's body: named values and subkeys, up to and including the closing brace.
    bool Body(Key& key, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(L"keys are nested too deeply");
        while (m_token.kind != Token::Kind::Close) {
            if (m_token.kind == Token::Kind::End)
                return Fail(L"\"}\" was expected");
            // Only the bare word counts, in any case. A subkey that is really called val has to be
            // quoted: 'val'.
            if (m_token.kind == Token::Kind::Word && Lower(m_token.text) == L"val") {
                if (!Advance())
                    return false;
                if (!IsName())
                    return Fail(L"a value name was expected after \"val\"");
                std::wstring name = m_token.text;
                Value value;
                if (!Advance() || !Expect(Token::Kind::Equals, L"\"=\" after the value name") || !TypedValue(value))
                    return false;
                // Values keep the order of the script and repeated names are not merged, so
                // registration writes them one after another.
                key.values.emplace_back(name, value);
                continue;
            }
            if (!OneKey(key.subkeys, depth))
                return false;
        }
        return Advance();
    }

    // One key with its flag, default value and body.
    bool OneKey(std::vector<Key>& keys, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(L"keys are nested too deeply");
        if (m_token.kind == Token::Kind::End)
            return Fail(L"\"}\" was expected");
        if (!IsName())
            return Fail(L"a key name was expected");
        Key key;
        std::wstring word = Lower(m_token.text);
        // Flags are recognised only as bare words, so 'Delete' in quotes is an ordinary key name.
        // The token after a flag is taken as the name whatever it says: Delete Delete names a key
        // called Delete.
        if (m_token.kind == Token::Kind::Word && (word == L"noremove" || word == L"forceremove" || word == L"delete")) {
            key.flag = word == L"noremove" ? Key::Flag::NoRemove : word == L"forceremove" ? Key::Flag::ForceRemove
                                                                                        : Key::Flag::Delete;
            if (!Advance())
                return false;
            if (!IsName())
                return Fail(L"a key name was expected after the flag");
        }
        key.name = m_token.text;
        // An empty name would stand for the parent key itself (and Delete or ForceRemove
        // would empty it).
        if (key.name.find_first_not_of(L'\\') == std::wstring::npos)
            return Fail(L"a key name may not be empty");
        if (!Advance())
            return false;
        // The default value, when there is one, must come before the body. Both are optional, and
        // a key may consist of its name alone.
        if (m_token.kind == Token::Kind::Equals) {
            if (!Advance() || !TypedValue(key.defaultValue))
                return false;
            key.hasDefault = true;
        }
        if (m_token.kind == Token::Kind::Open) {
            if (!Advance() || !Body(key, depth + 1))
                return false;
        }
        // The key joins its parent's list only once its whole body has been parsed.
        keys.push_back(std::move(key));
        return true;
    }

    bool TypedValue(Value& value)
    {
        if (m_token.kind != Token::Kind::Word)
            return Fail(L"a value type (s, d or b) was expected");
        std::wstring type = Lower(m_token.text);
        if (!Advance())
            return false;
        if (!IsName())
            return Fail(L"a value was expected");
        // Copied because the closing Advance replaces m_token. That Advance comes after the
        // checks, so an error about the value names the line of the value itself.
        const std::wstring text = m_token.text;
        if (type == L"s") {
            value.type = Value::Type::String;
            value.text = text;
        } else if (type == L"d") {
            value.type = Value::Type::Dword;
            // Decimal digits (leading zeros included), or hex digits after "0x".
            if (!RegParseDword(text, &value.dword))
                return Fail(L"\"" + text + L"\" is not a number");
        } else if (type == L"b") {
            value.type = Value::Type::Binary;
            if (text.size() % 2 != 0)
                return Fail(L"a binary value needs an even number of hex digits");
            // Each pair of digits gives one byte: 0aff becomes 0x0a and 0xff. An empty quoted text
            // passes the length check and gives a value of no bytes.
            for (size_t i = 0; i < text.size(); i += 2) {
                wchar_t* end = nullptr;
                std::wstring pair = text.substr(i, 2);
                unsigned long b = std::wcstoul(pair.c_str(), &end, 16);
                // wcstoul alone would also accept a leading blank or sign, as in +f, so the first
                // character must itself be a hex digit. The end pointer covers the second one.
                if (*end != L'\0' || !std::iswxdigit(static_cast<wint_t>(pair[0])))
                    return Fail(L"\"" + text + L"\" is not hex");
                value.bytes.push_back(static_cast<std::uint8_t>(b));
            }
        } else {
            return Fail(L"the value type \"" + type + L"\" is not known");
        }
        return Advance();
    }

    CLexer m_lexer;
    Token m_token{Token::Kind::End, {}, 1};
    std::wstring& m_error;
};

// Shared by default and named values; for the default value the name is empty, as the registry has
// it.
LSTATUS SetValue(HKEY key, const std::wstring& name, const Value& value)
{
    switch (value.type) {
    case Value::Type::String:
        return RegSetString(key, name, value.text);
    case Value::Type::Dword:
        return RegSetDword(key, name, value.dword);
    case Value::Type::Binary:
        return RegSetBinary(key, name, value.bytes);
    }
    return ERROR_INVALID_PARAMETER;
}

// Carries out a parsed tree. It holds references to the options and to the caller's error text, so
// both must outlive it, and the error pointer may be null.
class CApplier {
public:
    CApplier(const Options& options, std::wstring* error) : m_options(options), m_error(error) {}

    HRESULT Apply(const std::vector<Root>& roots, bool registering)
    {
        for (const auto& root : roots) {
            HKEY handle = RegRootFromName(root.name);
            if (!handle)
                return Fail(L"the root \"" + root.name + L"\" is not supported", ERROR_INVALID_PARAMETER);
            // Owns the per-user classes key for this pass of the loop. The raw handle borrowed
            // from it below is used for all keys of the root, so this object must not be closed
            // earlier.
            CRegKey classes;
            // Only the classes root is redirected; the other roots are used as the script names
            // them, even for a per-user run.
            if (m_options.perUser && handle == HKEY_CLASSES_ROOT) {
                LSTATUS s = registering ? classes.Create(HKEY_CURRENT_USER, L"Software\\Classes")
                                        : classes.Open(HKEY_CURRENT_USER, L"Software\\Classes");
                // Without a per-user classes key nothing can have been registered under it, so the
                // root is skipped and this is not an error.
                if (s == ERROR_FILE_NOT_FOUND && !registering)
                    continue;
                if (s != ERROR_SUCCESS)
                    return Fail(L"HKCU\\Software\\Classes cannot be opened", s);
                handle = classes.get();
            }
            for (const auto& key : root.keys) {
                HRESULT hr = registering ? Register(handle, key, root.name) : Unregister(handle, key, root.name);
                if (FAILED(hr))
                    return hr;
            }
        }
        return S_OK;
    }

private:
    HRESULT Fail(const std::wstring& what, LSTATUS status)
    {
        if (m_error && m_error->empty())
            *m_error = what;
        return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(status));
    }

    HRESULT Register(HKEY parent, const Key& key, const std::wstring& path)
    {
        const std::wstring here = path + L"\\" + key.name;
        // The rest of the entry, its default value, values and subkeys, is ignored for this flag.
        // The result of the deletion is not looked at, so a key that is already absent is no
        // failure.
        if (key.flag == Key::Flag::Delete) {
            RegDeleteTree(parent, key.name);
            return S_OK;
        }
        // Deleting before creating rids the key of values and subkeys left by an earlier
        // registration that this script no longer names.
        if (key.flag == Key::Flag::ForceRemove)
            RegDeleteTree(parent, key.name);
        CRegKey handle;
        if (LSTATUS s = handle.Create(parent, key.name); s != ERROR_SUCCESS)
            return Fail(here + L" cannot be created", s);
        if (key.hasDefault)
            if (LSTATUS s = SetValue(handle.get(), L"", key.defaultValue); s != ERROR_SUCCESS)
                return Fail(here + L" cannot take its default value", s);
        for (const auto& [name, value] : key.values)
            if (LSTATUS s = SetValue(handle.get(), name, value); s != ERROR_SUCCESS)
                return Fail(here + L" cannot take the value " + name, s);
        // The handle stays open during the recursion because it is the parent of every subkey, and
        // the path grows along with it for the error messages.
        for (const auto& sub : key.subkeys) {
            HRESULT hr = Register(handle.get(), sub, here);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT Unregister(HKEY parent, const Key& key, const std::wstring& path)
    {
        // Such a key was deleted at registration and nothing was created in its place, so there is
        // nothing to undo.
        if (key.flag == Key::Flag::Delete)
            return S_OK;
        // The whole tree goes, including subkeys the script does not mention, so the subkeys need
        // no visit of their own.
        if (key.flag == Key::Flag::ForceRemove) {
            RegDeleteTree(parent, key.name);
            return S_OK;
        }
        CRegKey handle;
        if (handle.Open(parent, key.name) != ERROR_SUCCESS)
            return S_OK; // nothing there to remove
        const std::wstring here = path + L"\\" + key.name;
        // Subkeys go first, since this key can be deleted only after they are gone.
        for (const auto& sub : key.subkeys) {
            HRESULT hr = Unregister(handle.get(), sub, here);
            if (FAILED(hr))
                return hr;
        }
        // Returns after the subkeys but before the values, so the values of a key marked NoRemove
        // stay as well.
        if (key.flag == Key::Flag::NoRemove)
            return S_OK;
        for (const auto& [name, value] : key.values)
            RegDeleteValue(handle.get(), name);
        // Asks the registry and not the script, so a subkey added by someone else keeps this key
        // alive.
        std::vector<std::wstring> left;
        RegEnumKeys(handle.get(), &left);
        // Closed before the deletion because Windows only marks a key as deleted while a handle to
        // it is still open.
        handle.Close();
        if (left.empty())
            RegDeleteTree(parent, key.name);
        return S_OK;
    }

    const Options& m_options;
    std::wstring* m_error;
};

HRESULT Run(const std::wstring& script, const Replacements& replacements, const Options& options, std::wstring* error,
            bool registering)
{
    // The message is collected locally because the caller may pass no error text, while the parser
    // needs one to write to.
    std::wstring message;
    std::vector<Root> roots;
    if (!ParseScript(script, replacements, roots, message)) {
        if (error)
            *error = message;
        return E_FAIL;
    }
    // CApplier keeps a message that is already there, so text left from an earlier call would hide
    // the new one.
    if (error)
        error->clear();
    return CApplier(options, error).Apply(roots, registering);
}

} // namespace

bool ParseScript(const std::wstring& script, const Replacements& replacements, std::vector<Root>& roots,
                 std::wstring& error)
{
    error.clear();
    roots.clear();
    std::wstring text;
    if (!Substitute(script, replacements, text, error))
        return false;
    // The parser's lexer refers to this text, so it must stay alive and unchanged until Script
    // returns.
    CParser parser(text, error);
    if (!parser.Script(roots)) {
        // Drops the roots completed before the error, so the caller never gets part of a script.
        roots.clear();
        return false;
    }
    return true;
}

HRESULT RegisterScript(const std::wstring& script, const Replacements& replacements, const Options& options,
                       std::wstring* error)
{
    return Run(script, replacements, options, error, true);
}

// The script is parsed and substituted anew, so the replacements are needed here too. Where they
// form key names, they must have the values used at registration, or other keys are looked for.
HRESULT UnregisterScript(const std::wstring& script, const Replacements& replacements, const Options& options,
                         std::wstring* error)
{
    return Run(script, replacements, options, error, false);
}

} // namespace platform::registrar
