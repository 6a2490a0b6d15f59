// The CAtlRegExp syntax: one table of matches per family of elements, one table of parse
// errors, and the machine's limits.
#include "platform/atlregex/AtlRegExp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::AtlMatchResult;
using platform::AtlMatchStatus;
using platform::AtlParseError;
using platform::CAtlRegExp;

namespace {

// Checks the CAtlRegExp engine from the outside: what a pattern matches, what its groups capture,
// which patterns the parser rejects, and how a search ends on costly or long input. The tests that
// are plain lists of patterns hand their rows to RunTable, which parses each pattern into a fresh
// object, searches the input and compares the status, the matched text and, where a row lists
// them, the groups. The later tests drive the object directly, because they depend on what it
// keeps from one Parse to the next, or on the budget, the offsets and the flags.
constexpr const wchar_t* kNoMatch = nullptr;

// Rows are written as brace lists, so reordering the fields changes the meaning of every table. A
// row that leaves out the groups does not have them checked.
struct MatchCase {
    const wchar_t* pattern;
    const wchar_t* input;
    const wchar_t* matched;              // the text of the whole match, kNoMatch when none
    // An empty string here means a group that matched nothing, while "<unset>" means a group that
    // took no part in the match.
    std::vector<std::wstring> groups {}; // expected match groups; "<unset>" for none
};

// Makes a wide string printable for the failure trace: line breaks and tabs become visible
// escapes, and a character outside ASCII becomes a question mark.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) {
        if (c == L'\r')
            s += "\\r";
        else if (c == L'\n')
            s += "\\n";
        else if (c == L'\t')
            s += "\\t";
        else if (c < 128)
            s += static_cast<char>(c);
        else
            s += '?';
    }
    return s;
}

// A failed ASSERT leaves only this function, so the remaining rows of that table are skipped, but
// the calling test goes on. A failed EXPECT lets the next row run.
void RunTable(const std::vector<MatchCase>& table)
{
    for (const MatchCase& c : table) {
        SCOPED_TRACE("pattern [" + Narrow(c.pattern) + "] input [" + Narrow(c.input) + "]");
        CAtlRegExp re;
        ASSERT_EQ(re.Parse(c.pattern), AtlParseError::Ok);
        AtlMatchResult result;
        std::wstring input = c.input;
        AtlMatchStatus status = re.Search(input, &result);
        // This compares pointers, not text: a row expecting an empty match holds L"", which is not
        // null and goes on to the checks below.
        if (c.matched == kNoMatch) {
            EXPECT_EQ(status, AtlMatchStatus::NoMatch);
            continue;
        }
        // The offsets are read only after a match, hence ASSERT and not EXPECT.
        ASSERT_EQ(status, AtlMatchStatus::Match);
        EXPECT_EQ(input.substr(result.whole.begin, result.whole.end - result.whole.begin),
                  std::wstring(c.matched));
        if (c.groups.empty())
            continue;
        // The sizes must agree before the loop, which indexes both vectors with the same number.
        ASSERT_EQ(result.groups.size(), c.groups.size());
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const auto& span = result.groups[g];
            std::wstring got = span.Recorded() ? input.substr(span.begin, span.end - span.begin)
                                               : L"<unset>";
            EXPECT_EQ(got, c.groups[g]);
        }
    }
}

// A dot takes a newline too, and the empty pattern matches the empty text at the start of any
// input.
TEST(AtlRegExp, LiteralsAndAnyCharacter)
{
    RunTable({
        {L"abc", L"xxabcxx", L"abc"},
        {L"abc", L"ab", kNoMatch},
        {L"a.c", L"abc", L"abc"},
        {L"a.c", L"a\nc", L"a\nc"},
        {L"a.c", L"ac", kNoMatch},
        {L"", L"anything", L""},
        {L"", L"", L""},
        {L"\u00e4\u00f6", L"x\u00e4\u00f6", L"\u00e4\u00f6"},
        {L"ABC", L"abc", kNoMatch},
    });
}

// A hyphen is text at either edge of a class or after a backslash, and abbreviations such as \d
// keep their meaning inside one. A dot or dollar sign is plain text there.
TEST(AtlRegExp, CharacterClasses)
{
    RunTable({
        {L"[abc]", L"zzb", L"b"},
        {L"[a-c]+", L"xxabcd", L"abc"},
        {L"[a-cx-z]+", L"qaxzbq", L"axzb"},
        {L"[^0-9]+", L"12ab3", L"ab"},
        {L"[^ab]", L"ab", kNoMatch},
        {L"[a-]+", L"x--a", L"--a"},
        {L"[-a]+", L"x-a", L"-a"},
        {L"[\\]]", L"a]", L"]"},
        {L"[\\-x]+", L"a-x", L"-x"},
        {L"[\\d_]+", L"x1_2y", L"1_2"},
        {L"[\\b]", L"a\tb", L"\t"},
        {L"[.]", L"ab.", L"."},
        {L"[$]", L"a$b", L"$"},
        {L"[^\\c]+", L"ab12cd", L"12"},
    });
}

// A dollar sign alone matches the empty text at the end of "abc". In "(a$)" the closing
// parenthesis comes last, so the dollar sign is text.
TEST(AtlRegExp, Anchors)
{
    RunTable({
        {L"^abc", L"xabc", kNoMatch},
        {L"^abc", L"abcx", L"abc"},
        {L"abc$", L"abcx", kNoMatch},
        {L"abc$", L"xabc", L"abc"},
        {L"^abc$", L"abc", L"abc"},
        {L"^$", L"", L""},
        {L"^$", L"a", kNoMatch},
        {L"$", L"abc", L""},
        // Only the very first `^` and the very last `$` are anchors; elsewhere they are text.
        {L"a^b", L"xa^b", L"a^b"},
        {L"a$b", L"a$b", L"a$b"},
        {L"(a$)", L"a$", L"a$"},
        {L"a\\$", L"a$", L"a$"},
        {L"a\\$", L"a", kNoMatch},
        // The anchor holds the whole match at the start, every alternative included.
        {L"^a|b", L"xb", kNoMatch},
        {L"^a|b", L"bx", L"b"},
        {L"a|b$", L"xb", L"b"},
        {L"a|b$", L"bx", kNoMatch},
    });
}

// In "<.+?>" on "<><b>" the lazy plus must take one character, so it swallows the first ">" and
// can stop only before the last one. With two greedy groups the first takes everything and the
// second is left empty but recorded.
TEST(AtlRegExp, GreedyAndNonGreedy)
{
    RunTable({
        {L"a*", L"aaa", L"aaa"},
        {L"x*", L"abc", L""},
        {L"a+", L"baa", L"aa"},
        {L"a?b", L"ab", L"ab"},
        {L"a?b", L"b", L"b"},
        {L"<.*>", L"<a><b>", L"<a><b>"},
        {L"<.*?>", L"<a><b>", L"<a>"},
        {L"<.+?>", L"<><b>", L"<><b>"},
        {L"a+?", L"aaa", L"a"},
        {L"a*?", L"aaa", L""},
        {L"a*?b", L"aaab", L"aaab"},
        {L"{a??}a", L"aa", L"a", {L""}},
        {L"{a?}a", L"aa", L"aa", {L"a"}},
        {L"{a*}{a*}", L"aaa", L"aaa", {L"aaa", L""}},
        {L"{a*?}{a*}", L"aaa", L"aaa", {L"", L"aaa"}},
        {L"{.*}/{.*}", L"a/b/c", L"a/b/c", {L"a/b", L"c"}},
        {L"{.*?}/{.*}", L"a/b/c", L"a/b/c", {L"a", L"b/c"}},
    });
}

// Alternatives are tried in order and the first that works wins, not the longest: "a|ab" on "ab"
// gives "a". In "(a|ab)c" the failing "c" sends the search back to the second alternative. A group
// inside a repetition keeps its last pass.
TEST(AtlRegExp, GroupsAndAlternation)
{
    RunTable({
        {L"(ab)+", L"ababx", L"abab"},
        {L"(a|b)c", L"xbc", L"bc"},
        {L"cat|dog", L"hotdog", L"dog"},
        {L"a|ab", L"ab", L"a"},
        {L"(a|ab)c", L"abc", L"abc"},
        {L"a|", L"b", L""},
        {L"()", L"x", L""},
        {L"{a+}{b+}", L"aabbb", L"aabbb", {L"aa", L"bbb"}},
        {L"{a{b}c}", L"abc", L"abc", {L"abc", L"b"}},
        {L"{x}|{y}", L"y", L"y", {L"<unset>", L"y"}},
        {L"({[ab]})+", L"abb", L"abb", {L"b"}},
        // Braces group, they never count repetitions.
        {L"a{3}", L"aaa", kNoMatch},
        {L"a{3}", L"a3", L"a3", {L"3"}},
        {L"a{2,3}", L"a2,3", L"a2,3", {L"2,3"}},
        {L"{}", L"x", L"", {L""}},
    });
}

// Groups are numbered from zero. For "{a+}b\0" on "aaba", the start at 0 captures "aa" but only
// one "a" follows the "b", and a shorter capture meets "a" instead of "b"; the start at 1 gives
// "aba". A reference to a group that was never recorded fails instead of matching empty text.
TEST(AtlRegExp, BackReferences)
{
    RunTable({
        {L"{a+}b\\0", L"aabaa", L"aabaa", {L"aa"}},
        {L"{a+}b\\0", L"aaba", L"aba", {L"a"}},
        {L"{\\d}\\0", L"1233", L"33", {L"3"}},
        {L"{[ab]}+\\0", L"abb", L"abb", {L"b"}},
        {L"{x}?y\\0", L"y", kNoMatch},
        {L"{a}{b}\\1\\0", L"abba", L"abba", {L"a", L"b"}},
        {L"{\\q}=\\0", L"'a'='a'", L"'a'='a'", {L"'a'"}},
        {L"{a}|b\\0", L"b", kNoMatch},
    });
}

// The exclamation mark tests what follows without consuming it, so "!!a." on "ab" looks for "a"
// and then takes that same "a" with the dot. A repetition binds tighter: "a!b*" negates "b*",
// which can match nothing at all, so the negation cannot succeed.
TEST(AtlRegExp, Negation)
{
    RunTable({
        {L"a!b", L"ab ac", L"a"},
        {L"a!b", L"ab", kNoMatch},
        {L"a!b", L"a", L"a"},
        {L"!a.", L"ab", L"b"},
        {L"!(ab).", L"abac", L"b"},
        {L"a!$", L"a", kNoMatch},
        {L"a!$", L"ab a", L"a"},
        {L"!!a.", L"ab", L"a"},
        {L"!!ab", L"ab", kNoMatch},
        {L"x!\\d\\c", L"x1 xy", L"xy"},
        {L"(!a.)+", L"bcad", L"bc"},
        {L"a!b*", L"ab", kNoMatch},
    });
}

// A backslash before a character with no special meaning, such as "\x", stands for that character.
TEST(AtlRegExp, Escapes)
{
    RunTable({
        {L"a\\.b", L"axb", kNoMatch},
        {L"a\\.b", L"a.b", L"a.b"},
        {L"\\{", L"a{", L"{"},
        {L"\\}", L"a}", L"}"},
        {L"\\\\", L"a\\b", L"\\"},
        {L"\\*", L"a*", L"*"},
        {L"\\!a", L"!a", L"!a"},
        {L"\\|", L"a|", L"|"},
        {L"\\[x\\]", L"[x]", L"[x]"},
        {L"\\x", L"x", L"x"},
    });
}

// \w takes a run of letters and \z a run of digits, so a repetition after them applies to the run.
// \n takes "\r\n" as one unit, or either character alone. \q runs from the first quote to the next
// one of the same kind, which is why "it's 'ok'" gives "'s '".
TEST(AtlRegExp, Abbreviations)
{
    RunTable({
        {L"\\a+", L"--x9Z--", L"x9Z"},
        {L"\\a", L"--", kNoMatch},
        {L"a\\bb", L"a b", L"a b"},
        {L"a\\bb", L"a\tb", L"a\tb"},
        {L"a\\bb", L"ab", kNoMatch},
        {L"\\c+", L"12ab3", L"ab"},
        {L"\\c", L"12", kNoMatch},
        {L"\\d+", L"ab123c", L"123"},
        {L"\\h+", L"xx0fAg", L"0fA"},
        {L"a\\nb", L"a\r\nb", L"a\r\nb"},
        {L"a\\nb", L"a\nb", L"a\nb"},
        {L"a\\nb", L"a\rb", L"a\rb"},
        {L"a\\nb", L"ab", kNoMatch},
        {L"a\\n", L"a\r\n", L"a\r\n"},
        {L"\\q", L"say \"hi\" now", L"\"hi\""},
        {L"\\q", L"it's 'ok'", L"'s '"},
        {L"\\q", L"\"\"", L"\"\""},
        {L"\\q", L"\"open", kNoMatch},
        {L"\\w", L"12abc3", L"abc"},
        {L"\\w", L"123", kNoMatch},
        {L"\\w\\z", L"ab12", L"ab12"},
        {L"\\w+", L"ab1", L"ab"},
        {L"\\w*", L"1", L""},
        {L"\\w?1", L"ab1", L"ab1"},
        {L"\\z", L"ab123c", L"123"},
        {L"{\\z}", L"x0042", L"0042", {L"0042"}},
        {L"\\w\\.\\w", L"a shop.example x", L"shop.example"},
    });
}

// Here \b is a blank and not a word boundary, and \z is digits and not the end of the text. In the
// last row "/p/12" is refused because "3" follows, so the match moves on to "/p/45".
TEST(AtlRegExp, PatternsThatReadDifferentlyInPerl)
{
    RunTable({
        {L"shop\\.example/{\\z}/detail", L"http://shop.example/123/detail?x=1", L"shop.example/123/detail", {L"123"}},
        {L"shop\\.example/{\\z}/detail", L"http://shop.example/abc/detail", kNoMatch},
        {L"[0-9]+\\b\\w", L"size 42 inch", L"42 inch"},
        {L"[0-9]+\\b\\w", L"size 42inch", kNoMatch},
        {L"^http://\\w\\.example/", L"http://shop.example/x", L"http://shop.example/"},
        {L"^http://\\w\\.example/", L"http://shop1.example/x", kNoMatch},
        {L"^http://\\w\\.example/", L"see http://shop.example/x", kNoMatch},
        {L"/p/\\d\\d!\\d", L"http://s.example/p/123/p/45", L"/p/45"},
    });
}

// The second argument of Parse turns case off for literals, ranges and back references alike.
TEST(AtlRegExp, CaseInsensitiveMode)
{
    CAtlRegExp re;
    ASSERT_EQ(re.Parse(L"ab[c-d]\\c", false), AtlParseError::Ok);
    EXPECT_TRUE(re.Match(L"xABDq"));
    EXPECT_FALSE(re.Match(L"xAB9q"));
    ASSERT_EQ(re.Parse(L"{a}\\0", false), AtlParseError::Ok);
    EXPECT_TRUE(re.Match(L"aA"));
    // The mode belongs to one Parse call: parsing again on the same object without the argument is
    // case-sensitive.
    ASSERT_EQ(re.Parse(L"ab[c-d]\\c"), AtlParseError::Ok);
    EXPECT_FALSE(re.Match(L"xABDq"));
}

TEST(AtlRegExp, ParseErrors)
{
    struct ErrorCase {
        std::wstring pattern;
        AtlParseError error;
    };
    const std::vector<ErrorCase> table = {
        {L"[abc", AtlParseError::UnbalancedBracket},
        {L"abc]", AtlParseError::UnbalancedBracket},
        {L"[a\\]", AtlParseError::UnbalancedBracket},
        {L"(ab", AtlParseError::UnbalancedParen},
        {L"ab)", AtlParseError::UnbalancedParen},
        {L"(a}", AtlParseError::UnbalancedParen},
        {L"{ab", AtlParseError::UnbalancedBrace},
        {L"ab}", AtlParseError::UnbalancedBrace},
        {L"{a)", AtlParseError::UnbalancedBrace},
        {L"*a", AtlParseError::MissingOperand},
        {L"+", AtlParseError::MissingOperand},
        {L"a**", AtlParseError::MissingOperand},
        {L"a+*", AtlParseError::MissingOperand},
        {L"a??+", AtlParseError::MissingOperand},
        {L"a|*", AtlParseError::MissingOperand},
        {L"(*a)", AtlParseError::MissingOperand},
        {L"{?}", AtlParseError::MissingOperand},
        {L"^*", AtlParseError::MissingOperand},
        {L"a!", AtlParseError::MissingOperand},
        {L"!|a", AtlParseError::MissingOperand},
        {L"(!)", AtlParseError::MissingOperand},
        {L"!*", AtlParseError::MissingOperand},
        {L"\\0", AtlParseError::BadBackReference},
        {L"{a}\\1", AtlParseError::BadBackReference},
        {L"\\1{a}", AtlParseError::BadBackReference},
        {L"abc\\", AtlParseError::LoneBackslash},
        {L"\\", AtlParseError::LoneBackslash},
        {L"[a\\", AtlParseError::LoneBackslash},
        {L"[z-a]", AtlParseError::BadRange},
        {L"[a-\\d]", AtlParseError::BadRange},
        {L"[]", AtlParseError::EmptyClass},
        {L"[^]", AtlParseError::EmptyClass},
        {std::wstring(1000, L'(') + L"a" + std::wstring(1000, L')'), AtlParseError::TooComplex},
        {std::wstring(1000, L'{') + L"a" + std::wstring(1000, L'}'), AtlParseError::TooComplex},
        {std::wstring(1000, L'!') + L"a", AtlParseError::TooComplex},
    };
    for (const ErrorCase& c : table) {
        // The nested patterns run to 2001 characters, so the trace shows only the first 40.
        SCOPED_TRACE("pattern [" + Narrow(c.pattern.substr(0, 40)) + "]");
        CAtlRegExp re;
        // The second Parse runs only when the comparison fails, to put the error's text in the
        // message.
        EXPECT_EQ(re.Parse(c.pattern), c.error) << platform::AtlParseErrorText(re.Parse(c.pattern));
        EXPECT_FALSE(re.IsParsed());
        EXPECT_FALSE(re.Match(L"abc"));
        EXPECT_FALSE(platform::AtlRegExpMatches(c.pattern, L"a"));
    }
    // Patterns that look odd but are fine.
    for (const wchar_t* ok : {L"{a}\\0", L"a|", L"|", L"()", L"{}", L"^", L"$", L"[a-]", L"a^", L"$$"}) {
        SCOPED_TRACE(Narrow(ok));
        CAtlRegExp re;
        // Only parsing is checked here. In "$$" the first sign is text and the last is the anchor.
        EXPECT_EQ(re.Parse(ok), AtlParseError::Ok);
    }
}

// A failed Parse must not leave the old program in place, or callers would go on matching with a
// pattern they had replaced.
TEST(AtlRegExp, FailedParseDropsTheEarlierPattern)
{
    CAtlRegExp re;
    ASSERT_EQ(re.Parse(L"abc"), AtlParseError::Ok);
    ASSERT_TRUE(re.Match(L"abc"));
    ASSERT_NE(re.Parse(L"(abc"), AtlParseError::Ok);
    EXPECT_FALSE(re.Match(L"abc"));
    CAtlRegExp never;
    // An object that never parsed anything answers NoMatch, so the status alone does not tell it
    // from an ordinary miss.
    EXPECT_EQ(never.Search(L"abc"), AtlMatchStatus::NoMatch);
}

// A loop whose body can match nothing has to stop after an empty pass, or it would never advance.
// In "{a*}*c" on "aac" the first pass takes "aa" and a second, empty pass is recorded before the
// loop ends, so the group is empty.
TEST(AtlRegExp, LoopsOverEmptyMatchesEnd)
{
    RunTable({
        {L"(a*)*b", L"aaab", L"aaab"},
        {L"(a*)*b", L"c", kNoMatch},
        {L"(a?)*b", L"aab", L"aab"},
        {L"(a*)+", L"", L""},
        {L"(a*)+b", L"aab", L"aab"},
        {L"(!x)*a", L"a", L"a"},
        {L"{a*}*c", L"aac", L"aac", {L""}},
        {L"(a|)*b", L"aab", L"aab"},
        {L"($|a)*", L"aa", L"aa"},
    });
}

// Each of the 40 letters can be taken in two ways by "(a|a)*", about 2 to the power 40 paths
// before the missing "b" is certain. In the last row that work happens inside a negation, so it
// must count against the budget too.
TEST(AtlRegExp, HostilePatternsStopWithinTheBudget)
{
    const std::wstring as(40, L'a');
    struct Hostile {
        const wchar_t* pattern;
        std::wstring input;
    };
    const std::vector<Hostile> table = {
        {L"(a|a)*b", as},
        {L"(a|aa)*c", as},
        {L"((a+)+)+b", as},
        {L"(.*.*.*.*.*)*x", as},
        {L"{(a|a)*}!\\0b", as},
        {L"(!((a|a)*b))*c", as},
    };
    for (const Hostile& h : table) {
        SCOPED_TRACE(Narrow(h.pattern));
        CAtlRegExp re;
        ASSERT_EQ(re.Parse(h.pattern), AtlParseError::Ok);
        // BudgetExceeded is kept apart from NoMatch, since the search stopped without an answer.
        // The result pointer may be null.
        EXPECT_EQ(re.Search(h.input, nullptr, 200'000), AtlMatchStatus::BudgetExceeded);
        // Match has only true or false to give, so a search that runs out of budget counts as no
        // match.
        EXPECT_FALSE(re.Match(h.input));
    }
}

// The loops run 100,000 times, so a matcher that recursed once per pass would go that deep.
TEST(AtlRegExp, LongInputsNeedNoDeepStack)
{
    std::wstring input(100'000, L'a');
    input += L'x';
    CAtlRegExp re;
    ASSERT_EQ(re.Parse(L"^.*x$"), AtlParseError::Ok);
    EXPECT_TRUE(re.Match(input));
    ASSERT_EQ(re.Parse(L"^(a|b)*x"), AtlParseError::Ok);
    EXPECT_TRUE(re.Match(input));
    ASSERT_EQ(re.Parse(L"^{a*}\\0x"), AtlParseError::Ok);
    std::wstring doubled(1000, L'a');
    doubled += L'x';
    AtlMatchResult result;
    ASSERT_TRUE(re.Match(doubled, &result));
    // The group first takes all 1000 letters, then gives them back until its copy fits before the
    // "x": 500 and 500.
    EXPECT_EQ(result.groups[0].end - result.groups[0].begin, 500u);
}

// Offsets count from the start of the input and the end is one past the last character: "bbb" in
// "aabbba bb" is 2 to 5, and the later "bb" is not reported.
TEST(AtlRegExp, ReportsWhereTheFirstMatchStarts)
{
    CAtlRegExp re;
    ASSERT_EQ(re.Parse(L"b+"), AtlParseError::Ok);
    AtlMatchResult result;
    ASSERT_TRUE(re.Match(L"aabbba bb", &result));
    EXPECT_EQ(result.whole.begin, 2u);
    EXPECT_EQ(result.whole.end, 5u);
    EXPECT_EQ(re.GroupCount(), 0u);
    EXPECT_FALSE(re.IsAnchored());
    // The group count and the anchor flag describe the latest pattern, so parsing again replaces
    // both.
    ASSERT_EQ(re.Parse(L"^{a}{b}"), AtlParseError::Ok);
    EXPECT_EQ(re.GroupCount(), 2u);
    EXPECT_TRUE(re.IsAnchored());
}

} // namespace
