/*
 * Outside Windows, supplies the Sys* string calls on top of malloc and free. Allocate builds the
 * block and returns a pointer just past its byte count; Prefix steps back to that count, which is
 * also the address that free must be given. Reallocation goes through the same allocate and free
 * steps.
 */
#include "platform/com/Bstr.h"

#ifndef _WIN32
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The block of a BSTR: the byte count, the text, a zero.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
static_assert(alignof(wchar_t) <= kPrefix);

std::uint32_t* Prefix(BSTR text) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

BSTR Allocate(const OLECHAR* text, UINT length)
{
    // The byte count plus prefix and closing zero must still fit 32 bits: with 4-byte characters
    // the limit is 4294967291 / 4 - 1 = 1073741821.
    constexpr std::size_t maxLength = (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1;
    if (length > maxLength) return nullptr;
    std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::uint32_t count = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &count, kPrefix);
    BSTR out = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(out, text, bytes);
    else
        std::memset(out, 0, bytes);
    out[length] = 0;
    return out;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) { return text ? Allocate(text, static_cast<UINT>(std::wcslen(text))) : nullptr; }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) { return Allocate(text, length); }

void SysFreeString(BSTR text)
{
    if (text) std::free(Prefix(text));
}

UINT SysStringByteLen(BSTR text) { return text ? *Prefix(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

INT SysReAllocStringLen(BSTR* text, const OLECHAR* source, UINT length)
{
    if (!text) return FALSE;
    // Copied before the old text is freed, so source may point into *text itself.
    BSTR copy = Allocate(source, length);
    if (!copy) return FALSE;
    SysFreeString(*text);
    *text = copy;
    return TRUE;
}

INT SysReAllocString(BSTR* text, const OLECHAR* source)
{
    return SysReAllocStringLen(text, source, source ? static_cast<UINT>(std::wcslen(source)) : 0);
}
#endif
