// Shop recognition on the catalogue: host extraction, the two lookups, the two pattern passes
// and the coupon lookup. (The page check and the helper's operations are in PageCheck.cpp, so
// that a program that only looks URLs up does not carry the helper.)
#include "addon/core/ShopRecognition.h"

#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/Settings.h"
#include "platform/atlregex/AtlRegExp.h"

#include <boost/regex.hpp>

#include <cstdlib>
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

bool PerlPatternMatches(const std::wstring& pattern, const std::wstring& url)
{
    try {
        boost::wregex expression(pattern, boost::regex::perl);
        return boost::regex_search(url, expression);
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
