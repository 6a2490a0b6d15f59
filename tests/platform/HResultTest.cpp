// The error codes of the registry and the files, and the HRESULTs made of them, have the
// platform's numbers on both builds.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/com/Types.h"
#include "platform/error/LastError.h"

namespace {

TEST(HResult, Win32ErrorsBecomeTheSystemsHResults) {
  // Each row has the error, the expected HRESULT and its raw bits. A nonzero error goes into the
  // low half under 0x8007: 234 is 0xEA, which gives 0x800700EA.
  struct Case {
    std::uint32_t error;
    HRESULT expected;
    std::uint32_t bits;
  } cases[] = {
      {ERROR_SUCCESS, S_OK, 0},
      {ERROR_FILE_NOT_FOUND, HRESULT_FROM_WIN32(2), 0x80070002u},
      {ERROR_ACCESS_DENIED, E_ACCESSDENIED, 0x80070005u},
      {ERROR_INVALID_HANDLE, E_HANDLE, 0x80070006u},
      {ERROR_OUTOFMEMORY, E_OUTOFMEMORY, 0x8007000Eu},
      {ERROR_INVALID_PARAMETER, E_INVALIDARG, 0x80070057u},
      {ERROR_MORE_DATA, HRESULT_FROM_WIN32(234), 0x800700EAu},
      {ERROR_KEY_DELETED, HRESULT_FROM_WIN32(1018), 0x800703FAu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const HRESULT hr = HRESULT_FROM_WIN32(c.error);
    EXPECT_EQ(hr, c.expected);
    // HRESULT is signed and failures are negative, so the bits are compared as unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(hr), c.bits);
    // Zero must pass through unchanged; with the 0x8007 half added, success would read as a
    // failure.
    EXPECT_EQ(FAILED(hr), c.error != 0);
    EXPECT_EQ(SUCCEEDED(hr), c.error == 0);
  }
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<std::uint32_t>(CONNECT_E_NOCONNECTION), 0x80040200u);
  EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_UNKNOWNNAME), 0x80020006u);
  // On 64-bit Linux a long has 8 bytes, so types built on it would fail here.
  EXPECT_EQ(sizeof(HRESULT), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(DISPID), 4u);
}

}  // namespace
