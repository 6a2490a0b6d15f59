// Reads one value out of HTML markup: parse it with libxml2's HTML parser, evaluate an XPath 1.0
// expression (no namespaces) and take the text content of the first node of the result.
// The parser never prints and never fetches anything.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::xml {

// What becomes of the parsed tree once the text is read: freed, or (for a program that reads
// one page and ends) left for the end of the process, which is quicker than taking it apart;
// such a program's parser then also takes its memory from a region that is given back only at
// exit, quicker to fill than the heap (not for a long-running process: large blocks freed there
// are not reused).
enum class ParsedTree { Free, LeaveUntilExit };

// `markup` and `xpath` are UTF-8. Empty when the result is not a non-empty node set (an empty
// node set, a number, a string, a malformed expression) or the markup does not parse.
std::string HtmlFirstNodeText(std::string_view markup, const std::string& xpath, ParsedTree tree = ParsedTree::Free);

// The markup handed to the parser as it reads: puts up to LENGTH more bytes into BUFFER and
// returns how many, 0 at the end (it is asked again until the parser's buffer is full). It can
// lower or convert the text on the way in, without a copy of the whole page.
using MarkupSource = std::function<std::size_t(char* buffer, std::size_t length)>;

// The same on markup that SOURCE hands out; empty as well when it hands out more than 2 GiB.
std::string HtmlFirstNodeText(const MarkupSource& source, const std::string& xpath,
                              ParsedTree tree = ParsedTree::Free);

} // namespace platform::xml
