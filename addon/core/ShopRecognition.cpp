// Shop recognition on the catalogue: host extraction, the two lookups, the two pattern passes
// and the coupon lookup. (The page check and the helper's operations are in PageCheck.cpp, so
// that a program that only looks URLs up does not carry the helper.)
#include "addon/core/ShopRecognition.h"

#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/Settings.h"
#include "platform/atlregex/AtlRegExp.h"

#include <boost/regex.hpp>

#include <compare>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cwctype>
#include <exception>

namespace vantro {

std::optional<std::wstring> ExtractHost(const std::wstring& url)
{
    std::size_t scheme = url.find(L"://");
    if (scheme == std::wstring::npos)
        return std::nullopt;
    std::size_t start = scheme + 3;
    std::size_t end = url.find(L'/', start);
    if (end == std::wstring::npos)
        return url.substr(start);
    return url.substr(start, end - start);
}

std::optional<std::wstring> DropFirstLabel(const std::wstring& host)
{
    std::size_t dot = host.find(L'.');
    if (dot == std::wstring::npos)
        return std::nullopt;
    return host.substr(dot + 1);
}

std::wstring SystemLanguageCode()
{
    // The locale variables in the order in which they decide the language of messages; the
    // neutral C locale names no language and is passed over.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string locale(value);
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            continue;
        std::wstring code;
        for (char c : locale) {
            if (c == '_' || c == '.' || c == '@' || c == '-')
                break;
            code.push_back(static_cast<wchar_t>(std::towlower(static_cast<unsigned char>(c))));
        }
        bool letters = code.size() >= 2 && code.size() <= 3;
        for (wchar_t c : code)
            letters = letters && c >= L'a' && c <= L'z';
        if (letters)
            return code;
    }
    return L"en";
}

namespace {

// How many looks at the URL (a character read or a position compared) one search may take.
// Ordinary patterns need a few per character of the URL, also at several thousand characters;
// at this many even the costliest kinds of backtracking have held the browser for only some tens
// of milliseconds. The regex library's own complexity limit grows with the length of the URL,
// so it is no such bound.
constexpr std::uint64_t kPerlSearchBudget = 4'000'000;

struct SearchBudgetSpent {};

// An iterator over the URL that counts every look at it and stops the search, by throwing,
// once the budget is spent. It is a random-access iterator like the string's own, so the
// search takes the same course as on the string.
class CBudgetedIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    CBudgetedIterator() = default;
    CBudgetedIterator(const wchar_t* at, std::uint64_t* left) : m_at(at), m_left(left) {}

    reference operator*() const { Look(); return *m_at; }
    reference operator[](difference_type n) const { Look(); return m_at[n]; }
    pointer operator->() const { Look(); return m_at; }
    CBudgetedIterator& operator++() { ++m_at; return *this; }
    CBudgetedIterator operator++(int) { CBudgetedIterator old = *this; ++m_at; return old; }
    CBudgetedIterator& operator--() { --m_at; return *this; }
    CBudgetedIterator operator--(int) { CBudgetedIterator old = *this; --m_at; return old; }
    CBudgetedIterator& operator+=(difference_type n) { m_at += n; return *this; }
    CBudgetedIterator& operator-=(difference_type n) { m_at -= n; return *this; }
    friend CBudgetedIterator operator+(CBudgetedIterator i, difference_type n) { return i += n; }
    friend CBudgetedIterator operator+(difference_type n, CBudgetedIterator i) { return i += n; }
    friend CBudgetedIterator operator-(CBudgetedIterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const CBudgetedIterator& a, const CBudgetedIterator& b) { return a.m_at - b.m_at; }
    friend bool operator==(const CBudgetedIterator& a, const CBudgetedIterator& b) { a.Look(); return a.m_at == b.m_at; }
    friend auto operator<=>(const CBudgetedIterator& a, const CBudgetedIterator& b) { a.Look(); return a.m_at <=> b.m_at; }

private:
    void Look() const
    {
        if (m_left && (*m_left)-- == 0)
            throw SearchBudgetSpent();
    }

    const wchar_t* m_at = nullptr;
    std::uint64_t* m_left = nullptr;
};

} // namespace

bool PerlPatternMatches(const std::wstring& pattern, const std::wstring& url)
{
    try {
        boost::wregex expression(pattern, boost::regex::perl);
        std::uint64_t left = kPerlSearchBudget;
        const CBudgetedIterator begin(url.data(), &left);
        return boost::regex_search(begin, begin + static_cast<std::ptrdiff_t>(url.size()), expression);
    } catch (const SearchBudgetSpent&) {
        return false;
    } catch (const std::exception&) {
        // Does not compile, or the search gave up on the pattern's complexity.
        return false;
    }
}

bool AtlPatternMatches(const std::wstring& pattern, const std::wstring& url)
{
    return platform::AtlRegExpMatches(pattern, url);
}

const wchar_t* MatchPassName(MatchPass pass)
{
    switch (pass) {
    case MatchPass::Perl: return L"perl";
    case MatchPass::Atl: return L"atl";
    case MatchPass::None: break;
    }
    return L"none";
}

namespace {

// True when the catalogue can be used; otherwise asks for the download.
bool CatalogueReady(CCatalogueDb& db, MissingCatalogue missing)
{
    if (db.HasShopTable())
        return true;
    if (missing == MissingCatalogue::RequestDownload)
        RequestCatalogueDownload();
    return false;
}

} // namespace

ShopClassification ClassifyUrl(const std::wstring& dbPath, const std::wstring& url,
                               const std::wstring& language, MissingCatalogue missing)
{
    ShopClassification result;
    CCatalogueDb db(dbPath);
    if (!CatalogueReady(db, missing)) {
        result.catalogueMissing = true;
        return result;
    }
    result.host = ExtractHost(url);
    if (!result.host)
        return result;
    result.lookupHost = *result.host;
    if (!db.FindShops(result.lookupHost, language, result.candidates)) {
        std::optional<std::wstring> shorter = DropFirstLabel(*result.host);
        if (!shorter)
            return result;
        result.lookupHost = *shorter;
        db.FindShops(result.lookupHost, language, result.candidates);
    }
    for (std::size_t i = 0; i < result.candidates.size(); ++i) {
        if (PerlPatternMatches(result.candidates[i].detail, url)) {
            result.pass = MatchPass::Perl;
            result.matchIndex = i;
            return result;
        }
    }
    for (std::size_t i = 0; i < result.candidates.size(); ++i) {
        if (AtlPatternMatches(result.candidates[i].detail, url)) {
            result.pass = MatchPass::Atl;
            result.matchIndex = i;
            return result;
        }
    }
    return result;
}

bool FindCouponsForUrl(const std::wstring& dbPath, const std::wstring& url, CouponList& coupons,
                       MissingCatalogue missing)
{
    coupons.clear();
    CCatalogueDb db(dbPath);
    if (!CatalogueReady(db, missing))
        return false;
    std::optional<std::wstring> host = ExtractHost(url);
    if (!host)
        return true;
    if (db.FindCoupons(*host, coupons))
        return true;
    if (std::optional<std::wstring> shorter = DropFirstLabel(*host))
        db.FindCoupons(*shorter, coupons);
    return true;
}

void RequestCatalogueDownload()
{
    SetLastDownload(0);
    StartCatalogueRefresh();
}

} // namespace vantro
