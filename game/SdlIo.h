#pragma once

#include <string>

#include <SDL.h>

#include "game/GameIo.h"

namespace zwirbel {

// The game's screen in a resizable window: the 640 by 480 picture scaled to the window, framed
// by the border colour; keys arrive as the keyboard-port bytes the game's handler expects.
class CSdlIo : public IGameIo {
public:
    ~CSdlIo() override;
    // False with the reason in error when the window cannot be opened.
    bool Open(std::string& error);

    void Wait(const CSurface& screen, int milliseconds, CControls& controls) override;
    void PollMouse(CControls& controls) override;

private:
    void Present(const CSurface& screen);
    void Handle(const SDL_Event& event, CControls& controls);

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    unsigned m_buttons = 0;
};

} // namespace zwirbel
