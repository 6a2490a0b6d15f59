/*
 * Shows the game in an SDL window and feeds it the real keyboard and mouse. Open must succeed
 * before the first Wait, because Present uses the renderer and the texture untested. Events are
 * handled inside Wait, where key events become keyboard-port bytes and closing the window throws
 * CQuit up through the game. The mouse buttons are fetched separately, when the game polls them.
 */
#include "game/SdlIo.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "game/Palette.h"

namespace zwirbel {

namespace {

constexpr int kFrame = 16; // the border frame around the picture, in picture pixels

// SDL scancodes name the place of a key, not its letter, so the controls stay in the same spots on
// other keyboard layouts.
struct PcKey {
    SDL_Scancode sdl;
    std::uint8_t code;
    bool extended;
};

// Keys as the PC keyboard reports them; grey keys carry the E0h prefix.
constexpr PcKey kPcKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false}, {SDL_SCANCODE_SPACE, 0x39, false},    {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_Q, 0x10, false},      {SDL_SCANCODE_LCTRL, 0x1D, false},    {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_LALT, 0x38, false},   {SDL_SCANCODE_RALT, 0x38, true},      {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false},  {SDL_SCANCODE_LEFT, 0x4B, true},      {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_SLASH, 0x35, false},  {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
};

} // namespace

// Destroys in reverse order of creation, since the texture belongs to the renderer and the
// renderer to the window. The tests cover an Open that failed halfway.
CSdlIo::~CSdlIo()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    SDL_Quit();
}

bool CSdlIo::Open(std::string& error)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; the game would run unseen.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        error = std::string("no display (SDL video driver ") + (driver ? driver : "none") +
                " shows nothing; set DISPLAY, or use --headless)";
        return false;
    }
    // 672 by 512: the 640 by 480 picture with 16 pixels on each side.
    const int width = CSurface::kWidth + 2 * kFrame, height = CSurface::kHeight + 2 * kFrame;
    m_window = SDL_CreateWindow("Zwirbel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE);
    if (m_window)
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (m_renderer)
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      CSurface::kWidth, CSurface::kHeight);
    // The steps above run only if the one before succeeded, so this one test catches a failure in
    // any of them. What was created by then is left to the destructor.
    if (!m_texture) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // SDL scales this size to the window and keeps its proportions, so Present can work in fixed
    // coordinates whatever the window size.
    SDL_RenderSetLogicalSize(m_renderer, width, height);
    return true;
}

void CSdlIo::Present(const CSurface& screen)
{
    // One ready-made ARGB value per colour, so the pixel loop is a plain lookup: colour 8 (63, 10,
    // 0) becomes FFFF2800h.
    std::array<std::uint32_t, 16> argb{};
    for (size_t i = 0; i < 16; ++i)
        argb[i] = 0xFF000000u | (Scale6To8(kPalette[i].r) << 16) | (Scale6To8(kPalette[i].g) << 8) |
                  Scale6To8(kPalette[i].b);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(m_texture, nullptr, &pixels, &pitch) == 0) {
        const std::uint8_t* source = screen.Pixels();
        for (int y = 0; y < CSurface::kHeight; ++y) {
            // The pitch is in bytes and may exceed the width of a row, so the row address is
            // worked out before the cast to 32-bit pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < CSurface::kWidth; ++x)
                row[x] = argb[source[y * CSurface::kWidth + x] & 15];
        }
        SDL_UnlockTexture(m_texture);
    }
    const auto& border = kPalette[kBorderColour];
    SDL_SetRenderDrawColor(m_renderer, Scale6To8(border.r), Scale6To8(border.g), Scale6To8(border.b), 255);
    // Clearing fills the whole target with the border colour; the picture copied on top leaves the
    // frame visible.
    SDL_RenderClear(m_renderer);
    SDL_Rect picture{kFrame, kFrame, CSurface::kWidth, CSurface::kHeight};
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &picture);
    SDL_RenderPresent(m_renderer);
}

void CSdlIo::Handle(const SDL_Event& event, CControls& controls)
{
    switch (event.type) {
    case SDL_QUIT:
        throw CQuit{};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Repeats of a held key are dropped; its flag is already set.
        if (event.key.repeat)
            return;
        for (const auto& key : kPcKeys) {
            if (key.sdl == event.key.keysym.scancode) {
                if (key.extended)
                    controls.OnKeyboardByte(0xE0);
                controls.OnKeyboardByte(event.type == SDL_KEYDOWN ? key.code : static_cast<std::uint8_t>(key.code | 0x80));
            }
        }
        return;
    default:
        return;
    }
}

// Presents first, so even a wait of 0 ms shows the screen.
void CSdlIo::Wait(const CSurface& screen, int milliseconds, CControls& controls)
{
    Present(screen);
    const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(milliseconds > 0 ? milliseconds : 0);
    SDL_Event event;
    for (;;) {
        // The signed difference stays right when the 32-bit millisecond counter wraps around. It
        // is taken afresh after each event, so a burst of keys does not lengthen the wait.
        const Sint32 left = static_cast<Sint32>(deadline - SDL_GetTicks());
        if (left <= 0)
            break;
        if (SDL_WaitEventTimeout(&event, left))
            Handle(event, controls);
    }
    // Empties the queue, so events already waiting reach the controls even when the time was up at
    // once.
    while (SDL_PollEvent(&event))
        Handle(event, controls);
}

void CSdlIo::PollMouse(CControls& controls)
{
    // Reports the buttons as of the last event processing, which Wait keeps going. SDL's mask has
    // middle as 2 and right as 4, the game's word the other way round, so the bits are moved one
    // by one.
    Uint32 state = SDL_GetMouseState(nullptr, nullptr);
    unsigned buttons = 0;
    if (state & SDL_BUTTON(SDL_BUTTON_LEFT))
        buttons |= 1;
    if (state & SDL_BUTTON(SDL_BUTTON_RIGHT))
        buttons |= 2;
    if (state & SDL_BUTTON(SDL_BUTTON_MIDDLE))
        buttons |= 4;
    controls.SetMouseButtons(buttons);
}

} // namespace zwirbel
