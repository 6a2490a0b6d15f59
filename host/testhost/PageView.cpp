/*
 * Turns a page's tree into lines of text and paints them with GDI, as a plain picture of the page
 * without real layout. CLineBuilder walks the tree and cuts lines at block elements; each line is
 * a row of runs, split where link text starts or ends. PaintPage builds the lines anew on each
 * call, so it shows the tree as it is at that moment.
 */
#include "host/testhost/PageView.h"

#include <algorithm>
#include <cwctype>
#include <initializer_list>

namespace testhost {

namespace {

bool OneOf(const std::wstring& tag, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* n : names)
        if (tag == n)
            return true;
    return false;
}

bool IsBlock(const std::wstring& tag)
{
    return OneOf(tag, {L"div", L"p", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"li", L"ul", L"ol", L"tr",
                       L"table", L"tbody", L"header", L"footer", L"main", L"section", L"article", L"nav",
                       L"form", L"blockquote", L"pre", L"dl", L"dt", L"dd", L"center", L"address"});
}

// An element hidden here is skipped with its whole subtree. Walk tests children only, so the node
// a walk starts from is not tested.
bool IsHidden(const dom::Node& node)
{
    if (OneOf(node.tag, {L"script", L"style", L"head", L"title", L"iframe", L"noscript", L"template"}))
        return true;
    const std::wstring* style = node.Attribute(L"style");
    return style && dom::StyleProperty(*style, L"display") == L"none";
}

// Collects text into m_current until a break moves it to m_lines. White space is only remembered
// in m_pendingSpace and written when a visible character follows, so runs of spaces collapse and
// none starts or ends a line.
class CLineBuilder {
public:
    // The heading and link flags pass down the recursion, so text nested deeper, as in a span
    // inside a link, keeps them.
    void Walk(const dom::Node& node, bool heading, bool link)
    {
        for (const auto& child : node.children) {
            if (child->kind == dom::Node::Kind::Text) {
                Add(child->text, heading, link);
                continue;
            }
            if (child->kind != dom::Node::Kind::Element || IsHidden(*child))
                continue;
            const std::wstring& tag = child->tag;
            if (tag == L"br") {
                Break();
                continue;
            }
            bool block = IsBlock(tag);
            // Breaking before and after a block keeps its text apart from its neighbours on both
            // sides. Nested blocks add no blank lines, since Break ignores an empty line.
            if (block)
                Break();
            bool h = heading || (tag.size() == 2 && tag[0] == L'h' && tag[1] >= L'1' && tag[1] <= L'6');
            Walk(*child, h, link || (tag == L"a" && child->Attribute(L"href")));
            // Keeps neighbouring cells apart: cells "1" and "2" read "1 2". After the last cell,
            // the break that ends the row drops the space.
            if (tag == L"td" || tag == L"th")
                m_pendingSpace = true;
            if (block)
                Break();
        }
    }

    // Flushes the last line, which no block or br may have ended, then moves the lines out, so
    // call it once, after the walk.
    std::vector<PageLine> Take()
    {
        Break();
        return std::move(m_lines);
    }

private:
    void Add(const std::wstring& text, bool heading, bool link)
    {
        for (wchar_t c : text) {
            // 0xA0 is the no-break space; here it collapses like other white space.
            if (std::iswspace(c) || c == 0xA0) {
                m_pendingSpace = true;
                continue;
            }
            auto& runs = m_current.runs;
            // A space between two runs stays with the first, so a link's underline starts at
            // its first letter.
            if (m_pendingSpace && !runs.empty())
                runs.back().text += L' ';
            m_pendingSpace = false;
            if (runs.empty() || runs.back().link != link)
                runs.push_back({L"", link});
            runs.back().text += c;
            // One heading character makes the whole line a heading.
            m_current.heading = m_current.heading || heading;
        }
    }

    void Break()
    {
        if (!m_current.runs.empty())
            m_lines.push_back(std::move(m_current));
        // A moved-from line has no dependable content, so it is reset before the next text
        // arrives.
        m_current = {};
        m_pendingSpace = false;
    }

    std::vector<PageLine> m_lines;
    PageLine m_current;
    bool m_pendingSpace = false;
};

HFONT MakeFont(int height, int weight, bool underline)
{
    // A negative height asks for the character height, without the font's internal leading.
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

} // namespace

std::wstring PageLine::Text() const
{
    std::wstring text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

std::vector<PageLine> PageLines(const dom::Node& body)
{
    CLineBuilder builder;
    builder.Walk(body, false, false);
    return builder.Take();
}

// Without a page, the area is just cleared to white.
void PaintPage(HDC dc, const RECT& area, const Page* page)
{
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &area, white);
    DeleteObject(white);
    if (!page)
        return;
    HFONT normal = MakeFont(13, FW_NORMAL, false), bold = MakeFont(15, FW_BOLD, false),
          link = MakeFont(13, FW_NORMAL, true);
    HGDIOBJ previous = SelectObject(dc, normal);
    SetBkMode(dc, TRANSPARENT);
    int y = area.top + 8;
    for (const PageLine& line : PageLines(*page->tree.body)) {
        if (y > area.bottom)
            break;
        // One row per line: the runs one after the other, cut at the right edge.
        int x = area.left + 12, height = 0;
        for (const PageRun& run : line.runs) {
            SelectObject(dc, line.heading ? bold : run.link ? link : normal);
            SetTextColor(dc, run.link ? RGB(0, 0, 204) : RGB(34, 34, 34));
            // DT_CALCRECT draws nothing but sets the right and bottom of the rectangle to the
            // text's extent, so it works on a copy and r keeps the real limits for drawing.
            RECT r = {x, y, area.right - 12, area.bottom};
            RECT measured = r;
            DrawTextW(dc, run.text.c_str(), static_cast<int>(run.text.size()), &measured,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
            DrawTextW(dc, run.text.c_str(), static_cast<int>(run.text.size()), &r,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            // The next run starts where this one ended: from x 12, a run 100 wide puts the next at
            // 112. In an area 400 wide, the row stops once x reaches 388.
            x = measured.right;
            height = std::max<int>(height, measured.bottom - measured.top);
            if (x >= area.right - 12)
                break;
        }
        // The tallest run sets the row's height: 16 gives a step of 20, or 24 for a heading.
        y += height + (line.heading ? 8 : 4);
    }
    // A font must not be deleted while selected into a device context, so the earlier one goes
    // back first.
    SelectObject(dc, previous);
    DeleteObject(normal);
    DeleteObject(bold);
    DeleteObject(link);
}

} // namespace testhost
