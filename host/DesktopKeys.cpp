/*
 * Translates an SDL key symbol and modifier state into the names, virtual key code and text that a
 * key event for the page carries. Named and punctuation keys come from a fixed table, which is
 * searched first; letters, digits and F1 to F12 are computed from their ranges. Neither function
 * keeps state, so the same arguments give the same answer.
 */
#include "host/DesktopKeys.h"

#include <array>

namespace host {
namespace {

// text is "\r" for the two Enter keys and empty in the other rows, space and punctuation included,
// because typed characters arrive separately as SDL text input.
struct NamedKey {
    SDL_Keycode sym;
    const char* key;
    const char* code;
    int virtualKey;
    const char* text;
};

// sym must be unique, since the first match wins; key and virtualKey may repeat, as both Shift
// keys share 16.
constexpr std::array kNamedKeys = {
    NamedKey{SDLK_RETURN, "Enter", "Enter", 13, "\r"},
    NamedKey{SDLK_KP_ENTER, "Enter", "NumpadEnter", 13, "\r"},
    NamedKey{SDLK_BACKSPACE, "Backspace", "Backspace", 8, ""},
    NamedKey{SDLK_TAB, "Tab", "Tab", 9, ""},
    NamedKey{SDLK_ESCAPE, "Escape", "Escape", 27, ""},
    NamedKey{SDLK_SPACE, " ", "Space", 32, ""},
    NamedKey{SDLK_PAGEUP, "PageUp", "PageUp", 33, ""},
    NamedKey{SDLK_PAGEDOWN, "PageDown", "PageDown", 34, ""},
    NamedKey{SDLK_END, "End", "End", 35, ""},
    NamedKey{SDLK_HOME, "Home", "Home", 36, ""},
    NamedKey{SDLK_LEFT, "ArrowLeft", "ArrowLeft", 37, ""},
    NamedKey{SDLK_UP, "ArrowUp", "ArrowUp", 38, ""},
    NamedKey{SDLK_RIGHT, "ArrowRight", "ArrowRight", 39, ""},
    NamedKey{SDLK_DOWN, "ArrowDown", "ArrowDown", 40, ""},
    NamedKey{SDLK_INSERT, "Insert", "Insert", 45, ""},
    NamedKey{SDLK_DELETE, "Delete", "Delete", 46, ""},
    NamedKey{SDLK_LSHIFT, "Shift", "ShiftLeft", 16, ""},
    NamedKey{SDLK_RSHIFT, "Shift", "ShiftRight", 16, ""},
    NamedKey{SDLK_LCTRL, "Control", "ControlLeft", 17, ""},
    NamedKey{SDLK_RCTRL, "Control", "ControlRight", 17, ""},
    NamedKey{SDLK_LALT, "Alt", "AltLeft", 18, ""},
    NamedKey{SDLK_RALT, "Alt", "AltRight", 18, ""},
    NamedKey{SDLK_LGUI, "Meta", "MetaLeft", 91, ""},
    NamedKey{SDLK_RGUI, "Meta", "MetaRight", 92, ""},
    NamedKey{SDLK_COMMA, ",", "Comma", 188, ""},
    NamedKey{SDLK_PERIOD, ".", "Period", 190, ""},
    NamedKey{SDLK_SLASH, "/", "Slash", 191, ""},
    NamedKey{SDLK_SEMICOLON, ";", "Semicolon", 186, ""},
    NamedKey{SDLK_QUOTE, "'", "Quote", 222, ""},
    NamedKey{SDLK_LEFTBRACKET, "[", "BracketLeft", 219, ""},
    NamedKey{SDLK_RIGHTBRACKET, "]", "BracketRight", 221, ""},
    NamedKey{SDLK_BACKSLASH, "\\", "Backslash", 220, ""},
    NamedKey{SDLK_MINUS, "-", "Minus", 189, ""},
    NamedKey{SDLK_EQUALS, "=", "Equal", 187, ""},
    NamedKey{SDLK_BACKQUOTE, "`", "Backquote", 192, ""},
};

}  // namespace

int PageModifiers(std::uint16_t modifiers)
{
    int bits = 0;
    // Each KMOD mask covers the left and the right key. Ctrl with Shift gives 2 + 8 = 10.
    if (modifiers & KMOD_ALT) bits |= 1;
    if (modifiers & KMOD_CTRL) bits |= 2;
    if (modifiers & KMOD_GUI) bits |= 4;
    if (modifiers & KMOD_SHIFT) bits |= 8;
    return bits;
}

std::optional<PageKey> PageKeyFor(SDL_Keycode sym, std::uint16_t modifiers)
{
    for (const NamedKey& named : kNamedKeys)
        if (named.sym == sym) return PageKey{named.key, named.code, named.virtualKey, named.text};
    if (sym >= SDLK_a && sym <= SDLK_z) {
        char lower = static_cast<char>(sym);
        char upper = static_cast<char>(lower - 'a' + 'A');
        // Shift and Caps Lock cancel each other, so the letter is upper case when exactly one of
        // them is on.
        bool shifted = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
        // The virtual key is the upper-case letter's code in either case: SDLK_c gives "KeyC" and
        // 67.
        return PageKey{std::string(1, shifted ? upper : lower), std::string("Key") + upper, upper, ""};
    }
    if (sym >= SDLK_0 && sym <= SDLK_9) {
        char digit = static_cast<char>(sym);
        return PageKey{std::string(1, digit), std::string("Digit") + digit, digit, ""};
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        // F5 gives n = 5 and virtual key 111 + 5 = 116.
        int n = static_cast<int>(sym - SDLK_F1) + 1;
        std::string name = "F" + std::to_string(n);
        return PageKey{name, name, 111 + n, ""};
    }
    return std::nullopt;
}

}  // namespace host
