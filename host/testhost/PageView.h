// How the test host shows a page: not rendered, but its text, one line per block, headings in
// bold and links underlined, so a picture of the window shows what the page holds and what the
// add-on wrote into it. Elements hidden by their inline style are left out.
#pragma once

#include "host/testhost/HtmlDocument.h"

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

// A piece of a line in one style.
struct PageRun {
    std::wstring text;
    bool link = false;
};

struct PageLine {
    std::vector<PageRun> runs;
    bool heading = false;

    std::wstring Text() const;
};

std::vector<PageLine> PageLines(const dom::Node& body);

// Paints the page, line by line, into the area.
void PaintPage(HDC dc, const RECT& area, const Page* page);

} // namespace testhost
