#pragma once
// Rules for resource names that both builds share.
#include <string>
#include <string_view>

namespace platform {

std::string LowerAscii(std::string_view s);

// A name a res: address may ask for: 1 to 128 characters of [A-Za-z0-9._-], no leading dot.
bool IsSafeResourceName(std::string_view name);

// The type of a picture or page by its name's extension ("x.png" is "image/png"),
// "application/octet-stream" when the extension is unknown or missing.
std::string MimeTypeOfName(std::string_view name);

}  // namespace platform
