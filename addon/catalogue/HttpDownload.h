// A blocking download of one small file into a buffer of the caller.
#pragma once

#include <cstdint>
#include <string>

namespace vantro {

// Fetches url (a full "http://" URL) and places at most byteLimit bytes of its body into
// buffer, followed by one zero byte, so buffer must hold byteLimit + 1 bytes. bytesRead
// receives the number of body bytes. False when no connection, request or read could be made,
// when the server answers with a status other than 2xx, and at once for a host under the
// reserved names ".example" and ".invalid" (the placeholders of an unconfigured deployment).
bool HttpDownload(char* buffer, std::uint32_t& bytesRead, const std::wstring& url, std::uint32_t byteLimit);

} // namespace vantro
