// The platform's older regular-expression syntax (CAtlRegExp): parse a pattern once, then match
// it against wide strings. Matching is a backtracking search with a step budget, so a hostile
// pattern costs at most a bounded amount of work and then counts as no match.
//
// Syntax in short: `.` any character; `[...]` class with ranges and `^` negation; `^` at the
// very start anchors the match, `$` at the very end matches the end of the input; `?` `+` `*`
// greedy and `??` `+?` `*?` non-greedy; `(...)` grouping; `{...}` match group (numbered from 0
// by opening brace); `\0`..`\9` back reference; `!e` the element e must not match here;
// `a|b` alternation; abbreviations `\a \b \c \d \h \n \q \w \z`; `\x` any other x literally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class AtlParseError {
    Ok = 0,
    LoneBackslash,       // the pattern ends in a single backslash
    UnbalancedBracket,   // `[` without `]`, or a stray `]`
    UnbalancedParen,     // `(` without `)`, or a stray `)`
    UnbalancedBrace,     // `{` without `}`, or a stray `}`
    MissingOperand,      // a quantifier with nothing to repeat, or `!` with nothing to negate
    BadBackReference,    // `\n` for a match group that the pattern does not have
    BadRange,            // a class range whose end lies before its start, like `[z-a]`
    EmptyClass,          // `[]` or `[^]`
    TooComplex,          // nesting deeper than the parser accepts
    NotParsed,           // Match was called without a successful Parse
};

// Text form of a parse error, for tools and test output.
const char* AtlParseErrorText(AtlParseError error);

enum class AtlMatchStatus {
    Match,
    NoMatch,
    BudgetExceeded, // the step budget ran out before a decision; callers treat it as no match
};

// Where a successful match lies and what each match group recorded. Offsets are indexes into
// the input; a group that recorded nothing has npos in both fields.
struct AtlMatchSpan {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t begin = npos;
    std::size_t end = npos;
    bool Recorded() const { return begin != npos && end != npos; }
};

struct AtlMatchResult {
    AtlMatchSpan whole;
    std::vector<AtlMatchSpan> groups;
};

struct AtlProgram; // the compiled pattern

class CAtlRegExp {
public:
    // Steps of the matching machine one match may take before it gives up.
    static constexpr std::uint64_t kDefaultStepBudget = 1'000'000;

    CAtlRegExp();
    ~CAtlRegExp();
    CAtlRegExp(CAtlRegExp&&) noexcept;
    CAtlRegExp& operator=(CAtlRegExp&&) noexcept;
    CAtlRegExp(const CAtlRegExp&) = delete;
    CAtlRegExp& operator=(const CAtlRegExp&) = delete;

    // Parses PATTERN; on an error the object holds no pattern and every match fails.
    AtlParseError Parse(std::wstring_view pattern, bool caseSensitive = true);

    // Searches INPUT for the first start position (left to right; only 0 when anchored) at
    // which the pattern matches.
    AtlMatchStatus Search(std::wstring_view input, AtlMatchResult* result = nullptr,
                          std::uint64_t stepBudget = kDefaultStepBudget) const;

    // True only for a definite match within the default budget.
    bool Match(std::wstring_view input, AtlMatchResult* result = nullptr) const
    {
        return Search(input, result) == AtlMatchStatus::Match;
    }

    bool IsParsed() const { return m_program != nullptr; }
    std::size_t GroupCount() const;
    bool IsAnchored() const;

private:
    std::unique_ptr<AtlProgram> m_program;
};

// Parses PATTERN case-sensitively and searches INPUT; a parse error is no match.
bool AtlRegExpMatches(std::wstring_view pattern, std::wstring_view input);

} // namespace platform
