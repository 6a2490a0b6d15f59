// What the helper does while the user browses, besides its own handlers (which are members
// of CVantroHelper): the addresses it opens and the first-start request.
#pragma once

#include "addon/catalogue/CatalogueDb.h"

#include <string>

namespace vantro {

// The deals page of a coupon's shop on the product web site: "/deals/?storeid=%s&partnerid=%s"
// with the coupon's link_id, put in unescaped, and the partner id as EscapePartnerId gives it.
std::wstring BuildDealsUrl(const CouponRecord& coupon, const std::wstring& partnerId);

// The first-start notification on the partner site: "/zelko/start/%s/ie/?fid=%s" with the
// installation hash, put in unescaped, and the partner id as EscapePartnerId gives it.
std::wstring BuildFirstStartUrl(const std::wstring& chash, const std::wstring& partnerId);

// Requests url with the agent "HTTP Downloader", bypassing every cache, without reading the
// answer. Only http:// addresses are requested. Failures are ignored.
void SendFirstStartRequest(const std::wstring& url);

}  // namespace vantro
