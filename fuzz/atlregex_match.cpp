// Fuzz target of the CAtlRegExp matcher: the input is a pattern and a subject separated by the
// first zero byte (the whole input is the pattern when there is none). Checks that parsing and
// matching never crash or hang and that a match reports sane positions.
#include "platform/atlregex/AtlRegExp.h"

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

std::wstring Widen(const uint8_t* data, size_t size)
{
    std::wstring out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i)
        out.push_back(static_cast<wchar_t>(data[i]));
    return out;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool PlainText(const std::wstring& pattern)
{
    for (wchar_t c : pattern)
        if (!std::iswalnum(static_cast<wint_t>(c)) || c > 127)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    std::wstring pattern = Widen(data, split);
    std::wstring subject = split < size ? Widen(data + split + 1, size - split - 1) : std::wstring(L"http://www.shop.example/p/123?x=1");

    for (bool caseSensitive : {true, false}) {
        platform::CAtlRegExp re;
        platform::AtlParseError error = re.Parse(pattern, caseSensitive);
        Check((error == platform::AtlParseError::Ok) == re.IsParsed());
        platform::AtlMatchResult result;
        platform::AtlMatchStatus status = re.Search(subject, &result, 20'000);
        if (error != platform::AtlParseError::Ok) {
            Check(status == platform::AtlMatchStatus::NoMatch);
            continue;
        }
        if (status == platform::AtlMatchStatus::Match) {
            Check(result.whole.begin <= result.whole.end && result.whole.end <= subject.size());
            Check(!re.IsAnchored() || result.whole.begin == 0);
            Check(result.groups.size() == re.GroupCount());
            for (const auto& g : result.groups)
                Check(!g.Recorded() || (g.begin <= g.end && g.end <= subject.size()));
        }
        if (caseSensitive && PlainText(pattern) && status != platform::AtlMatchStatus::BudgetExceeded)
            Check((status == platform::AtlMatchStatus::Match) == (subject.find(pattern) != std::wstring::npos));
    }
    return 0;
}
