#pragma once
// Asynchronous binding of a URL to a stream, the way the platform's URL monikers do it: the
// transfer runs on the calling thread while that thread pumps it (as a modal dialog's message
// loop would), and every notification reaches the bind-status callback on that thread.
//
// On Windows the binding is the platform's own (an asynchronous URL moniker bound to a stream);
// the flags, status codes and error codes are those of <urlmon.h>.
#include <memory>
#include <string>

#ifdef _WIN32
#include <urlmon.h>

namespace platform::urlmon {

using ::BINDF_ASYNCHRONOUS;
using ::BINDF_ASYNCSTORAGE;
using ::BINDF_GETNEWESTVERSION;
using ::BINDF_NOWRITECACHE;
using ::BSCF_FIRSTDATANOTIFICATION;
using ::BSCF_INTERMEDIATEDATANOTIFICATION;
using ::BSCF_LASTDATANOTIFICATION;
using ::BINDSTATUS_BEGINDOWNLOADDATA;
using ::BINDSTATUS_DOWNLOADINGDATA;
using ::BINDSTATUS_ENDDOWNLOADDATA;
#else
#include "platform/com/Unknown.h"

inline constexpr LONG THREAD_PRIORITY_NORMAL = 0;

// The binding failed on the server's side (no connection, an error status).
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = MakeHResult(0x800C0008u);

namespace platform::urlmon {

// Bind flags.
inline constexpr DWORD BINDF_ASYNCHRONOUS = 0x01;
inline constexpr DWORD BINDF_ASYNCSTORAGE = 0x02;
inline constexpr DWORD BINDF_GETNEWESTVERSION = 0x10;
inline constexpr DWORD BINDF_NOWRITECACHE = 0x20;

// Data notification flags.
inline constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x01;
inline constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;
inline constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x04;

// Progress status codes.
inline constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;
inline constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;
inline constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;
#endif

struct BINDINFO {
    std::wstring verb = L"GET";
};

// The downloaded data so far, read from where the last read stopped.
struct IBindStream {
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;

protected:
    ~IBindStream() = default;
};

struct IBindStatusCallback : IUnknown {
    virtual HRESULT OnStartBinding() = 0;
    virtual HRESULT GetPriority(LONG* priority) = 0;
    // Returning E_ABORT ends the binding.
    virtual HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, const wchar_t* statusText) = 0;
    // error: what went wrong in a few words, or null (success, cancel).
    virtual HRESULT OnStopBinding(HRESULT result, const wchar_t* error) = 0;
    virtual HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* info) = 0;
    // size: the bytes available so far in all; stream: where they are read from.
    virtual HRESULT OnDataAvailable(DWORD flags, DWORD size, IBindStream* stream) = 0;

protected:
    ~IBindStatusCallback() = default;
};

// One binding. Start it, then call Pump until it answers false; the callback is told of the
// stop exactly once (also when the binding is destroyed early).
class CUrlBinding {
public:
    CUrlBinding(const std::wstring& url, IBindStatusCallback* callback);
    ~CUrlBinding();
    CUrlBinding(const CUrlBinding&) = delete;
    CUrlBinding& operator=(const CUrlBinding&) = delete;

    // Moves the transfer on, waiting up to waitMs for the network; false once it has stopped.
    bool Pump(int waitMs);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::urlmon
