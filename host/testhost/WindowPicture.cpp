/*
 * Redraws a window, copies its pixels from the screen through GDI into a top-down 32-bit bitmap,
 * and hands a plain byte copy of them to WIC to be stored as PNG. The GDI half ends and frees its
 * objects before the encoding half starts, so the two share just the pixel vector and its size.
 * Both report failure as a text and success as an empty string, and the encoder's text is passed
 * on unchanged.
 */
#include "host/testhost/WindowPicture.h"

#include "host/testhost/Com.h"

#include <wincodec.h>

#include <vector>

namespace testhost {

namespace {

std::wstring Failed(const wchar_t* what, HRESULT hr)
{
    return std::wstring(what) + L" failed: " + HresultText(hr);
}

std::wstring EncodePng(const std::vector<BYTE>& pixels, UINT width, UINT height, const std::wstring& path)
{
    ComPtr<IWICImagingFactory> factory;
    // COM must already be initialised on the calling thread; otherwise this call fails and its
    // error text is returned.
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr))
        return Failed(L"WIC", hr);
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.GetAddressOf())) ||
        FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
        return Failed(L"opening the file", hr);
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf())) ||
        FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
        return Failed(L"the PNG encoder", hr);
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(frame.GetAddressOf(), nullptr)) || FAILED(hr = frame->Initialize(nullptr)) ||
        FAILED(hr = frame->SetSize(width, height)))
        return Failed(L"the PNG frame", hr);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (FAILED(hr = frame->SetPixelFormat(&format)))
        return Failed(L"the pixel format", hr);
    // SetPixelFormat may put the nearest supported format in place of the requested one and still
    // succeed, so the answer is compared. The pixels below fit no other layout.
    if (format != GUID_WICPixelFormat32bppBGR)
        return L"the PNG encoder takes no 32-bit pixels";
    // The stride is width * 4 without padding, because 32-bit rows are DWORD aligned as they are:
    // 100 pixels take 400 bytes. The frame is committed before the encoder, which completes the
    // file.
    if (FAILED(hr = frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size()),
                                       const_cast<BYTE*>(pixels.data()))) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit()))
        return Failed(L"writing the PNG", hr);
    return {};
}

} // namespace

std::wstring WriteWindowPicture(HWND window, const std::wstring& path)
{
    RECT r;
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return L"the window has no size";
    const int width = r.right - r.left, height = r.bottom - r.top;
    // Everything painted that is still waiting, the children too.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap || !memory) {
        if (memory)
            DeleteDC(memory);
        return L"no bitmap for the picture";
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // What the screen shows of the window, children and all. (Wine's PrintWindow paints only
    // the window itself, without its children: the status bar and what add-ons put in it
    // would be missing.)
    HDC source = GetWindowDC(window);
    BOOL drawn = source && BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    if (source)
        ReleaseDC(window, source);
    // GDI may batch drawing calls, so they are flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    // The bitmap owns the memory behind bits, so the pixels are copied out before it is deleted.
    std::vector<BYTE> pixels(static_cast<const BYTE*>(bits), static_cast<const BYTE*>(bits) + width * height * 4);
    // A bitmap must not be deleted while selected into a DC, so the previous one goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    if (!drawn)
        return L"the window could not be copied";
    return EncodePng(pixels, static_cast<UINT>(width), static_cast<UINT>(height), path);
}

} // namespace testhost
