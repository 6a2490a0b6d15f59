#pragma once

#include "game/Controls.h"
#include "game/Surface.h"

namespace zwirbel {

// Thrown by an implementation of IGameIo when the game must stop at once (the window was
// closed, a headless run reached its end). The game leaves through its normal exit.
struct CQuit {};

// What the game needs of the machine besides the screen memory: showing the screen, the
// millisecond wait (during which key changes arrive in the controls) and the mouse driver's
// button status call.
class IGameIo {
public:
    virtual ~IGameIo() = default;
    virtual void Wait(const CSurface& screen, int milliseconds, CControls& controls) = 0;
    virtual void PollMouse(CControls& controls) = 0;
};

} // namespace zwirbel
