/*
 * Draws text on the screen in two ways: 8 by 8 bitmap rows blown up into filled squares, or pen
 * strokes scaled and joined by lines. The constructor tries once to load the stroke font. Drawing
 * and measuring then both test whether it holds glyphs and otherwise take the bitmap path at size
 * 4, so widths and pictures agree. Parsing collects glyphs aside and hands them over only when no
 * record has failed.
 */
#include "game/Text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zwirbel {

namespace {

const std::uint8_t kFont8x8[][8] = {
#include "game/Font8x8Data.inc"
};

// Hershey coordinates: capitals reach from about -12 (top) to 9 (base line).
constexpr int kHersheyTop = -12;
// The user character size of the script style.
constexpr double kScaleX = 3.0 / 2.0;
constexpr double kScaleY = 2.0 / 1.0;

// Reads a fixed-width decimal field padded with blanks: with width 5, "   12" gives 12, while a
// blank field or "12 4" fails. The position stays put only when the text is too short; a bad
// number has already been stepped over.
bool ReadNumber(std::string_view text, size_t& pos, size_t width, int& value)
{
    if (pos + width > text.size())
        return false;
    std::string field(text.substr(pos, width));
    pos += width;
    char* end = nullptr;
    long v = std::strtol(field.c_str(), &end, 10);
    while (end && *end == ' ')
        ++end;
    if (!end || *end != '\0' || field.find_first_not_of(' ') == std::string::npos)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool CStrokeFont::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Parse(buffer.str());
}

bool CStrokeFont::Parse(std::string_view raw)
{
    // Records may be wrapped over several lines: line ends carry no meaning.
    std::string text;
    text.reserve(raw.size());
    for (char c : raw)
        if (c != '\n' && c != '\r')
            text.push_back(c);

    std::vector<Glyph> glyphs;
    size_t pos = 0;
    // Reading stops after 95 glyphs, characters 32 to 126. The record's own number is checked but
    // not used: its place in the file decides the character.
    while (pos < text.size() && glyphs.size() < 95) {
        int number = 0, count = 0;
        // The count includes the leading pair of extents, so it is at least 1; a count of 3 means
        // extents plus two points. Checking the full length here lets the loop below index the
        // text without further tests.
        if (!ReadNumber(text, pos, 5, number) || !ReadNumber(text, pos, 3, count) || count < 1 ||
            pos + static_cast<size_t>(count) * 2 > text.size()) {
            m_glyphs.clear();
            return false;
        }
        Glyph glyph;
        // Each coordinate is one character, counted from 'R': 'M' is -5 and 'W' is 5.
        glyph.left = text[pos] - 'R';
        glyph.right = text[pos + 1] - 'R';
        pos += 2;
        std::vector<std::pair<int, int>> stroke;
        for (int i = 1; i < count; ++i, pos += 2) {
            // This pair must be tested before decoding, or it would become the point (-50, 0). A
            // stroke of a single point has no line to draw and is dropped.
            if (text[pos] == ' ' && text[pos + 1] == 'R') { // pen up
                if (stroke.size() > 1)
                    glyph.strokes.push_back(stroke);
                stroke.clear();
                continue;
            }
            stroke.emplace_back(text[pos] - 'R', text[pos + 1] - 'R');
        }
        // The last stroke has no pen-up pair after it, so it is saved here.
        if (stroke.size() > 1)
            glyph.strokes.push_back(stroke);
        glyphs.push_back(std::move(glyph));
    }
    if (glyphs.empty())
        return false;
    m_glyphs = std::move(glyphs);
    return true;
}

const CStrokeFont::Glyph* CStrokeFont::Find(char c) const
{
    // 'A' (65) becomes index 33. Bytes from 127 up fall beyond the 95 possible glyphs and give
    // null. The pointer returned leads into m_glyphs and ends with the next successful load.
    int index = static_cast<unsigned char>(c) - 32;
    if (index < 0 || index >= static_cast<int>(m_glyphs.size()))
        return nullptr;
    return &m_glyphs[static_cast<size_t>(index)];
}

std::string CText::DefaultScriptFontPath()
{
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("ZWIRBEL_SCRIPT_FONT"); path && *path)
        return path;
    return "/usr/share/hershey-fonts/scriptc.jhf";
}

CText::CText()
{
    m_script.Load(DefaultScriptFontPath());
}

void CText::OutTextXY(CSurface& surface, int x, int y, std::string_view text, int colour) const
{
    if (m_font == Font::Script && !m_script.Empty())
        ScriptText(surface, x, y, text, colour);
    else
        BitmapText(surface, x, y, text, colour, m_font == Font::Script ? 4 : m_size);
}

int CText::TextWidth(std::string_view text) const
{
    if (m_font == Font::Script && !m_script.Empty()) {
        double width = 0;
        // Widths are added unrounded, as the pen moves in ScriptText, and rounded once: two glyphs
        // 21 units wide make 31.5 + 31.5 = 63 pixels, not 64.
        for (char c : text)
            if (const auto* glyph = m_script.Find(c))
                width += (glyph->right - glyph->left) * kScaleX;
        return static_cast<int>(std::lround(width));
    }
    int size = m_font == Font::Script ? 4 : m_size;
    return static_cast<int>(text.size()) * 8 * size;
}

void CText::BitmapText(CSurface& surface, int x, int y, std::string_view text, int colour, int size) const
{
    for (char c : text) {
        int code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127) {
            // Bit 0x80 is the leftmost column. Bar includes both corners, hence the -1: at size 2
            // and x 10, column 3 fills pixels 16 to 17.
            const std::uint8_t* rows = kFont8x8[code - 32];
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    if (rows[row] & (0x80 >> col))
                        surface.Bar(x + col * size, y + row * size, x + col * size + size - 1,
                                    y + row * size + size - 1, colour);
        }
        // Codes without a picture still take up a cell, since TextWidth counts every byte.
        x += 8 * size;
    }
}

void CText::ScriptText(CSurface& surface, int x, int y, std::string_view text, int colour) const
{
    double penX = x;
    for (char c : text) {
        const auto* glyph = m_script.Find(c);
        if (!glyph)
            continue;
        // The glyph's left extent is placed on the pen, and height -12 on y, so the base line at 9
        // lands 21 * 2 = 42 pixels below y.
        auto sx = [&](int gx) { return static_cast<int>(std::lround(penX + (gx - glyph->left) * kScaleX)); };
        auto sy = [&](int gy) { return static_cast<int>(std::lround(y + (gy - kHersheyTop) * kScaleY)); };
        for (const auto& stroke : glyph->strokes)
            for (size_t i = 1; i < stroke.size(); ++i)
                surface.Line(sx(stroke[i - 1].first), sy(stroke[i - 1].second), sx(stroke[i].first),
                             sy(stroke[i].second), colour);
        penX += (glyph->right - glyph->left) * kScaleX;
    }
}

} // namespace zwirbel
