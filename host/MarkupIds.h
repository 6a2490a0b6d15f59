// Which element ids a piece of markup certainly puts into the document when it becomes the
// content of an element there (innerHTML of a div or the like).
//
// The answer is for a host that wants to know, without asking the page, whether an element of
// some id exists after its own writes. It errs only on the side of "not certain": any markup
// whose parse could swallow or drop elements (comments, raw-text and template elements,
// foreign content, select lists, a tag left open at the end, a NUL) makes no id certain, and an
// id counts only on an element that the parser always creates wherever it stands, with the id
// spelled without character references.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace host {

std::set<std::string> IdsCertainlyCreated(std::string_view markup);

}  // namespace host
