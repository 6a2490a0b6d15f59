/*
 * Paints into small windows and checks the outcome as pixels, through GetWindowBitmap or
 * RenderWindowTree, and as a list of recorded draw calls, through GetPaintRecord. Each test builds
 * a PaintFixture, stores its drawing code in the static draw pointer, then causes a paint and
 * reads the results. That pointer keeps its value from one test to the next, so it must be set
 * before the paint. The later tests also send pictures through PNG files.
 */
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

using namespace platform;

namespace {

// Owns one visible top-level window for the length of a test. draw is static because the window
// procedure is a plain function pointer with no way to reach the fixture, so live fixtures share
// one drawing routine.
struct PaintFixture {
    static inline void (*draw)(HWND, HDC) = nullptr;
    HWND frame = nullptr;
    HWND window = nullptr;
    PaintFixture(int w, int h)
    {
        WNDCLASS wc;
        wc.lpszClassName = L"Painter";
        wc.lpfnWndProc = [](HWND hw, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m != WM_PAINT) return DefWindowProc(hw, m, wp, lp);
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hw, &ps);
            // The constructor creates the window before a test can first set draw, so a null
            // pointer must be harmless here; BeginPaint and EndPaint still pair up and validate
            // the window.
            if (draw) draw(hw, hdc);
            EndPaint(hw, &ps);
            return 0;
        };
        RegisterClass(&wc);
        window = CreateWindowEx(0, L"Painter", L"", WS_VISIBLE, 0, 0, w, h, nullptr, 0, nullptr, nullptr);
    }
    ~PaintFixture() { DestroyWindow(window); }
};

constexpr std::uint32_t kFace = 0xffd4d0c8;
constexpr std::uint32_t kShadow = 0xff808080;
constexpr std::uint32_t kWhite = 0xffffffff;

}  // namespace

TEST(Gdi, FillAndEdgesUseTheSystemColours)
{
    PaintFixture f(20, 10);
    PaintFixture::draw = [](HWND hw, HDC hdc) {
        RECT r;
        GetClientRect(hw, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
    };
    UpdateWindow(f.window);
    Bitmap b = GetWindowBitmap(f.window);
    EXPECT_EQ(b.At(0, 5), kShadow);    // left
    EXPECT_EQ(b.At(5, 0), kShadow);    // top
    EXPECT_EQ(b.At(19, 5), kWhite);    // right
    EXPECT_EQ(b.At(5, 9), kWhite);     // bottom
    EXPECT_EQ(b.At(5, 5), kFace);
    auto rec = GetPaintRecord(f.window);
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[1].kind, DrawCall::Edge);
    EXPECT_EQ(rec[1].flags, BDR_SUNKENOUTER | (BF_RECT << 16));
}

TEST(Gdi, TextPrefixesCentringAndIcons)
{
    PaintFixture f(200, 30);
    PaintFixture::draw = [](HWND hw, HDC hdc) {
        RECT r{10, 0, 200, 30};
        SetBkMode(hdc, TRANSPARENT);
        DrawText(hdc, L"A&&B&c", -1, &r, DT_SINGLELINE | DT_VCENTER);
        RECT r2{10, 0, 200, 30};
        DrawText(hdc, L"A&B", -1, &r2, DT_SINGLELINE | DT_NOPREFIX);
        // Rows run from the top, so the third value is the lower left pixel. Stretched to 16 by
        // 16, a source pixel fills 8 by 8: the transparent one covers x 100 to 107 and y 12 to 19,
        // where (101, 15) is read.
        std::uint32_t px[4] = {0xff0000ff, 0xff0000ff, 0x00000000, 0xff0000ff};
        HICON icon = CreateIconFromPixels(2, 2, px);
        DrawIconEx(hdc, 100, 4, icon, 16, 16, 0, nullptr, DI_NORMAL);
    };
    UpdateWindow(f.window);
    auto rec = GetPaintRecord(f.window);
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].text, L"A&Bc");
    EXPECT_EQ(rec[0].rect.left, 10);
    // rect is the box of the text itself, not the one passed in; a text 13 high would start at (30
    // - 13) / 2 = 8.
    EXPECT_EQ(rec[0].rect.top, (30 - (rec[0].rect.bottom - rec[0].rect.top)) / 2);
    EXPECT_EQ(rec[1].text, L"A&B");
    EXPECT_EQ(rec[1].rect.top, 0);
    EXPECT_EQ(rec[2].kind, DrawCall::Icon);
    EXPECT_EQ(rec[2].rect.left, 100);
    EXPECT_EQ(rec[2].rect.right, 116);
    Bitmap b = GetWindowBitmap(f.window);
    EXPECT_EQ(b.At(101, 5), 0xff0000ffu);  // scaled up from the top-left pixel
    EXPECT_EQ(b.At(101, 15) >> 24, 0u);    // the transparent pixel stays transparent

    // Text measure agrees with what was drawn.
    HDC dc = GetDC(f.window);
    SIZE s;
    // Measures the text as shown, because this call takes & literally while DrawText removed the
    // prefixes from its string.
    GetTextExtentPoint32(dc, L"A&Bc", 4, &s);
    ReleaseDC(f.window, dc);
    EXPECT_EQ(s.cx, rec[0].rect.right - rec[0].rect.left);
}

TEST(Gdi, WindowTreeComposesAndWritesPng)
{
    PaintFixture f(120, 40);
    PaintFixture::draw = [](HWND hw, HDC hdc) {
        RECT r;
        GetClientRect(hw, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
    };
    HWND label = CreateWindowEx(0, WC_STATIC, L"Hi", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, f.window, 0, nullptr, nullptr);
    HWND hidden = CreateWindowEx(0, WC_STATIC, L"", WS_CHILD, 60, 10, 40, 20, f.window, 0, nullptr, nullptr);
    ASSERT_TRUE(label && hidden);
    // draw was set after the window was created and no UpdateWindow follows, so the white
    // background shows that this call runs the pending paints itself.
    Bitmap b = RenderWindowTree(f.window);
    ASSERT_EQ(b.width, 120);
    EXPECT_EQ(b.At(5, 5), kWhite);
    EXPECT_EQ(b.At(45, 25), kFace);  // the static's face
    EXPECT_EQ(b.At(70, 20), kWhite);  // hidden child not drawn

    auto path = std::filesystem::temp_directory_path() / ("window-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(WriteWindowTreePng(f.window, path.string()));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 120u);
    EXPECT_EQ(image.height, 40u);
    png_image_free(&image);
    std::filesystem::remove(path);
    EXPECT_FALSE(WritePng(Bitmap{}, path.string()));
}

TEST(Gdi, PngRoundTripAndPicturesDrawnIntoWindows)
{
    Bitmap picture(7, 5, 0xff112233);
    picture.At(6, 4) = 0x80ff0000;
    picture.At(0, 0) = 0x00000000;
    auto path = std::filesystem::temp_directory_path() / ("roundtrip-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(WritePng(picture, path.string()));
    std::string bytes;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    std::filesystem::remove(path);
    Bitmap back;
    ASSERT_TRUE(ReadPng(bytes, &back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.At(3, 2), 0xff112233u);
    EXPECT_EQ(back.At(6, 4) >> 24, 0x80u);
    EXPECT_EQ(back.At(0, 0) >> 24, 0u);

    for (const std::string& bad : {std::string(), std::string("not a png"), bytes.substr(0, bytes.size() / 2)}) {
        // Starts at 1 by 1 so that a width of 0 proves a failed read empties the bitmap.
        Bitmap b(1, 1);
        EXPECT_FALSE(ReadPng(bad, &b));
        EXPECT_EQ(b.width, 0);
    }

    PaintFixture f(20, 20);
    // A lambda without captures can still use a static local. back is declared before f and so
    // outlives the window that draws it.
    static const Bitmap* drawn = nullptr;
    drawn = &back;
    PaintFixture::draw = [](HWND, HDC hdc) {
        RECT r{0, 0, 20, 20};
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        // Of the 7 by 5 picture only columns 0 to 4 and rows 0 to 2 fit; (16, 18) shows its pixel
        // (1, 1).
        DrawBitmap(hdc, 15, 17, *drawn);  // cut at the window's edge
    };
    UpdateWindow(f.window);
    Bitmap w = GetWindowBitmap(f.window);
    EXPECT_EQ(w.At(16, 18), 0xff112233u);
    EXPECT_EQ(w.At(15, 17), kWhite);  // the transparent corner
    EXPECT_EQ(w.At(14, 18), kWhite);
}
