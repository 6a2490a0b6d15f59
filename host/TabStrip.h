// The tab strip of a browser window: one button per tab with its title and a close box, the
// active tab raised. A window of the window stand-in ("TabStripWindow"); a left click on a
// tab chooses it, on its close box closes it.
#pragma once

#include "platform/window/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

struct TabStripItem {
    std::wstring title;
    bool active = false;
};

struct TabStripHandlers {
    // What the strip shows, asked at every paint (on the window's thread).
    std::function<std::vector<TabStripItem>()> items;
    std::function<void(size_t index)> choose;
    std::function<void(size_t index)> close;
};

HWND CreateTabStrip(HWND parent, int x, int y, int width, int height, TabStripHandlers handlers);

// Where tab `index` of `count` lies in a strip `width` pixels wide, and its close box.
struct TabStripGeometry {
    RECT tab;
    RECT closeBox;
};
TabStripGeometry TabStripPlace(int width, int height, size_t count, size_t index);

}  // namespace host
