#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/Surface.h"

namespace zwirbel {

// A stroked font in the Hershey format: each glyph a list of pen strokes.
class CStrokeFont {
public:
    struct Glyph {
        int left = 0, right = 0;                                  // horizontal extent
        std::vector<std::vector<std::pair<int, int>>> strokes;    // pen-down polylines
    };

    // Reads a Hershey ".jhf" file whose glyphs are the printable ASCII range in order.
    // Returns false (and stays empty) when the file cannot be read or is malformed.
    bool Load(const std::string& path);
    bool Parse(std::string_view text);
    bool Empty() const { return m_glyphs.empty(); }
    const Glyph* Find(char c) const;

private:
    std::vector<Glyph> m_glyphs; // index = character - 32
};

// The text styles of the game: the 8 by 8 bitmap font at a whole-number size, or the script
// font at the user size 3/2 wide and 2/1 high. Positions are the top left of the text.
class CText {
public:
    enum class Font { Bitmap, Script };

    // The script font is read from ZWIRBEL_SCRIPT_FONT, else from Debian's Hershey fonts;
    // without it the script style falls back to the bitmap font at size 4.
    CText();

    void SetStyle(Font font, int size = 1)
    {
        m_font = font;
        m_size = size;
    }
    void OutTextXY(CSurface& surface, int x, int y, std::string_view text, int colour) const;
    // Width in pixels of the text in the current style.
    int TextWidth(std::string_view text) const;

    static std::string DefaultScriptFontPath();

private:
    void BitmapText(CSurface& surface, int x, int y, std::string_view text, int colour, int size) const;
    void ScriptText(CSurface& surface, int x, int y, std::string_view text, int colour) const;

    CStrokeFont m_script;
    Font m_font = Font::Bitmap;
    int m_size = 1;
};

} // namespace zwirbel
