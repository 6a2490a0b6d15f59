/*
 * Turns plain text into pieces that can be put into the overlay's HTML. FillTemplate inserts
 * values without changing them, so callers first pass text through the escape function for its
 * destination, and addresses through WebAddressOrEmpty.
 */
#include "addon/display/MarkupText.h"

namespace vantro {

std::wstring FillTemplate(std::wstring_view tmpl, std::initializer_list<std::wstring_view> values)
{
    std::wstring out;
    out.reserve(tmpl.size() + 64 * values.size());
    auto next = values.begin();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == L'%' && i + 1 < tmpl.size()) {
            const wchar_t spec = tmpl[i + 1];
            if (spec == L'%') {
                out.push_back(L'%');
                ++i;
                continue;
            }
            if (spec == L's' || spec == L'd') {
                // Surplus placeholders vanish and surplus values are ignored. Inserted text is not
                // scanned again, so a percent sign in a value is kept.
                if (next != values.end())
                    out.append(*next++);
                ++i;
                continue;
            }
        }
        out.push_back(tmpl[i]);
    }
    return out;
}

std::wstring EscapeForMarkup(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    // Each input character is handled once, so the ampersands of new entities are not escaped
    // again.
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::wstring EscapeForScriptArgument(std::wstring_view text)
{
    std::wstring js;
    js.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': js += L"\\\\"; break;
        case L'\'': js += L"\\'"; break;
        case L'\r': js += L"\\r"; break;
        case L'\n': js += L"\\n"; break;
        case L'\u2028': js += L"\\u2028"; break;
        case L'\u2029': js += L"\\u2029"; break;
        default: js.push_back(c);
        }
    }
    // Markup escaping must come last, because the browser decodes entities before it runs the
    // handler: it's has become it\'s by now, and only then are double quotes turned into entities.
    return EscapeForMarkup(js);
}

bool IsWebAddress(std::wstring_view url)
{
    auto startsWith = [&](std::wstring_view prefix) {
        if (url.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            wchar_t c = url[i];
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c + 32);
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

std::wstring WebAddressOrEmpty(std::wstring_view url)
{
    return IsWebAddress(url) ? std::wstring(url) : std::wstring();
}

} // namespace vantro
