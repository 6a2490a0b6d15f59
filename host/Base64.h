// Base64 as the DevTools protocol carries binary bodies and screenshots.
#pragma once

#include <string>

namespace host {

std::string EncodeBase64(const std::string& bytes);
// Skips characters outside the alphabet; stops at the first '='.
std::string DecodeBase64(const std::string& text);

}  // namespace host
