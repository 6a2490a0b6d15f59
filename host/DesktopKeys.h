// Keys of the desktop window as the page hears them: the DOM key and code names and the
// Windows virtual key code that Input.dispatchKeyEvent takes, for an SDL key.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace host {

struct PageKey {
    std::string key;      // KeyboardEvent.key: "a", "A", "Enter", "ArrowLeft"
    std::string code;     // KeyboardEvent.code: "KeyA", "Enter", "ArrowLeft"
    int virtualKey = 0;   // windowsVirtualKeyCode
    std::string text;     // what the key types by itself when it is no character key ("\r")
};

// Nothing for keys the page has no name for.
std::optional<PageKey> PageKeyFor(SDL_Keycode sym, std::uint16_t modifiers);

// The modifier bits of the DevTools protocol: Alt 1, Ctrl 2, Meta 4, Shift 8.
int PageModifiers(std::uint16_t modifiers);

}  // namespace host
