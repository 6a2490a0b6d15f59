// PNG files through the Windows Imaging Component.
#include "platform/window/Gdi.h"

#include <wincodec.h>
#include <wrl/client.h>

#include "platform/text/Text.h"

namespace platform {
namespace {

// COM for the calling thread for as long as it lives, unless the thread has it already.
class CComForThread {
public:
    CComForThread() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~CComForThread()
    {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    // A thread of the other apartment model still has COM.
    bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

HRESULT EncodePng(const Bitmap& bitmap, const std::wstring& path)
{
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    ComPtr<IWICStream> stream;
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    ComPtr<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(bitmap.width), static_cast<UINT>(bitmap.height));
    // 0xAARRGGBB in memory is B, G, R, A: the encoder's own 32-bit format.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat32bppBGRA) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    const UINT stride = static_cast<UINT>(bitmap.width) * 4;
    if (SUCCEEDED(hr))
        hr = frame->WritePixels(static_cast<UINT>(bitmap.height), stride, stride * static_cast<UINT>(bitmap.height),
                                reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(bitmap.pixels.data())));
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

}  // namespace

bool WritePng(const Bitmap& bitmap, const std::string& path)
{
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
        return false;
    CComForThread com;
    if (!com.Usable()) return false;
    const std::wstring widePath = NarrowToWide(path);
    if (SUCCEEDED(EncodePng(bitmap, widePath))) return true;
    DeleteFileW(widePath.c_str());  // nothing half-written stays behind
    return false;
}

}  // namespace platform
