#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantro {

// Fills a markup template: each "%s" or "%d" takes the next value in order, as text. "%%" is a
// percent sign. Values are put in as they are: the caller makes them safe for their place.
std::wstring FillTemplate(std::wstring_view tmpl, std::initializer_list<std::wstring_view> values);

// Text for element content or a double-quoted attribute: & < > and " as entities.
std::wstring EscapeForMarkup(std::wstring_view text);

// Text for a single-quoted string argument of a script call inside a double-quoted attribute:
// backslash and apostrophe get a backslash, line breaks become \r and \n, then EscapeForMarkup.
std::wstring EscapeForScriptArgument(std::wstring_view text);

// True for an absolute http or https address (case-insensitive scheme), the only addresses the
// display writes into an href or src.
bool IsWebAddress(std::wstring_view url);

// The address itself when it is a web address, else empty text.
std::wstring WebAddressOrEmpty(std::wstring_view url);

} // namespace vantro
