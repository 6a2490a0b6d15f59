// Addresses of module resources ("res://MODULE/NAME") in the markup and style sheets that
// browser helpers write into a page. Chromium has no res: protocol, so such an address becomes
// one under CChromiumPage::ResourcePrefix(), which the page's own request carries back to the
// tab; reading the page gives the res: address again.
//
// Only addresses are rewritten: an attribute value that starts with "res://", and a url(...)
// of a style sheet or a style attribute that does, and only when MODULE names a loaded module.
// Text of the page, script text and every other value (an offer's address whose query holds
// "res://", a title that mentions one) pass unchanged.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace host {

// Whether a module name ("Vantro.dll") is one of the modules loaded into the browser.
using ModuleTest = std::function<bool(const std::string& module)>;

std::string RewriteResourceUrlsInMarkup(const std::string& html, const ModuleTest& isModule);
std::string RestoreResourceUrlsInMarkup(const std::string& html);
// The same for markup held in common: the very text where it holds no rewritten address.
std::shared_ptr<const std::string> RestoreResourceUrlsInMarkup(std::shared_ptr<const std::string> html);
std::string RewriteResourceUrlsInCss(const std::string& css, const ModuleTest& isModule);
std::string RestoreResourceUrlsInCss(const std::string& css);
// One address (a style sheet's href).
std::string RewriteResourceUrl(const std::string& url, const ModuleTest& isModule);

}  // namespace host
