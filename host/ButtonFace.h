// The paint of the browser's windows that show no content of their own.
#pragma once

#include "platform/window/Window.h"

namespace host {

// Answers WM_PAINT by filling the whole client area in the button face colour.
LRESULT PaintButtonFace(HWND hwnd);

}  // namespace host
