// Icons from pixels and pictures of windows, on gdi32 and user32.
#include "platform/window/Gdi.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// A 32-bit top-down DIB section of the given size; `bits` receives its pixels.
HBITMAP CreateArgbSection(HDC dc, int width, int height, void** bits)
{
    // Zeroed, so the colour-count and resolution fields stay 0, which an uncompressed 32-bit
    // section needs no more than.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height would put the first row at the bottom, and pixels copied in or out in
    // top-down order would come out flipped.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

// Returns an icon that the caller owns and must free with DestroyIcon, or null on bad arguments or
// when a GDI call fails. The pixels are copied, so argb may go away afterwards. At 32 bits the
// rows have no padding, which lets one copy fill the section: 16 by 16 takes 1024 bytes.
HICON CreateIconFromPixels(int width, int height, const std::uint32_t* argb)
{
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    void* bits = nullptr;
    HBITMAP color = CreateArgbSection(nullptr, width, height, &bits);
    if (!color) return nullptr;
    // 0xAARRGGBB in memory is the section's B, G, R, A; the alpha channel makes the mask moot.
    std::memcpy(bits, argb, static_cast<size_t>(width) * height * sizeof(std::uint32_t));
    // An icon description needs a mask bitmap even when the colour bitmap carries alpha.
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect makes its own copies, so both bitmaps are deleted whether or not it
    // succeeded.
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return icon;
}

// Leaves *size untouched when it returns false.
bool GetIconSize(HICON icon, SIZE* size)
{
    ICONINFO info{};
    if (!icon || !size || !GetIconInfo(icon, &info)) return false;
    BITMAP bitmap{};
    bool known = false;
    if (info.hbmColor && GetObject(info.hbmColor, sizeof bitmap, &bitmap)) {
        *size = SIZE{bitmap.bmWidth, bitmap.bmHeight};
        known = true;
    } else if (info.hbmMask && GetObject(info.hbmMask, sizeof bitmap, &bitmap)) {
        *size = SIZE{bitmap.bmWidth, bitmap.bmHeight / 2};  // a monochrome icon: mask over image
        known = true;
    }
    // GetIconInfo hands out new bitmaps on each call; without these deletes every query would leak
    // GDI objects.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return known;
}

// Returns an empty Bitmap on failure, which WriteWindowTreePng recognises by its zero width.
Bitmap RenderWindowTree(HWND root)
{
    RECT client{};
    if (!IsWindow(root) || !GetClientRect(root, &client) || client.right <= 0 || client.bottom <= 0) return {};
    // Without RDW_INVALIDATE this paints just the windows that already have an update pending, so
    // the copy below does not pick up stale content.
    RedrawWindow(root, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const int width = client.right, height = client.bottom;
    Bitmap picture;
    HDC windowDc = GetDC(root);
    if (!windowDc) return {};
    void* bits = nullptr;
    HBITMAP section = CreateArgbSection(windowDc, width, height, &bits);
    HDC memory = section ? CreateCompatibleDC(windowDc) : nullptr;
    if (memory) {
        HGDIOBJ old = SelectObject(memory, section);
        // What is on the screen in the client area, children included.
        if (BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY)) {
            // GDI may batch its calls; the section's memory must not be read before the batch has
            // been carried out.
            GdiFlush();
            picture = Bitmap(width, height);
            const auto* source = static_cast<const std::uint32_t*>(bits);
            // GDI does not maintain the fourth byte, so alpha is forced to opaque: 0x00336699
            // becomes 0xFF336699.
            std::transform(source, source + picture.pixels.size(), picture.pixels.begin(),
                           [](std::uint32_t p) { return p | 0xff000000u; });
        }
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (section) DeleteObject(section);
    ReleaseDC(root, windowDc);
    return picture;
}

bool WriteWindowTreePng(HWND root, const std::string& path)
{
    Bitmap picture = RenderWindowTree(root);
    return picture.width > 0 && WritePng(picture, path);
}

}  // namespace platform
