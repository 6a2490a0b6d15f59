// Functions looked up by library and name: the system's shell function is found, names with a
// folder and unknown functions are not, and a function provided by the process comes first.
#include "platform/error/LastError.h"
#include "platform/loader/Loader.h"
#include "platform/shell/Shell.h"

#include <gtest/gtest.h>

namespace {

// Has the parameters of SHGetFolderPathW but writes only "X" and a terminator, so the path tells
// which function was called.
std::int32_t Provided(void*, int, void*, std::uint32_t, wchar_t* path)
{
    path[0] = L'X';
    path[1] = 0;
    return 0;
}

TEST(Loader, FindsFunctionsByLibraryAndName)
{
    platform::HMODULE shell = platform::LoadLibrary(L"shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(platform::GetProcAddress(shell, "SHGetFolderPathW"), nullptr);

    // The error is cleared first, so the code read afterwards must come from this lookup.
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetProcAddress(shell, "NoSuchFunctionInAnyLibrary"), nullptr);
    EXPECT_EQ(platform::GetLastError(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));

    // An empty name is refused like one with a folder, whichever slash it uses.
    for (const wchar_t* withFolder : {L"", L"..\\shell32.dll", L"sub/shell32.dll"}) {
        platform::SetLastError(0);
        EXPECT_EQ(platform::LoadLibrary(withFolder), nullptr) << withFolder;
        EXPECT_EQ(platform::GetLastError(), static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_TRUE(platform::FreeLibrary(shell));
}

TEST(Loader, ProvidedFunctionsComeFirstAndCanHideOnes)
{
    // The library is spelled in three ways in this test, here, in the provided function and in the
    // hidden one, so matching must ignore case.
    platform::HMODULE shell = platform::LoadLibrary(L"Shell32.DLL");
    ASSERT_NE(shell, nullptr);
    // Kept to prove that the system's function returns after each inner block.
    void* system = platform::GetProcAddress(shell, "SHGetFolderPathW");
    ASSERT_NE(system, nullptr);
    {
        // The function is provided for as long as this object lives; the block ends it before the
        // next check.
        platform::CProvidedFunction provided(L"SHELL32.dll", "SHGetFolderPathW", reinterpret_cast<void*>(&Provided));
        // The handle was loaded before the function was provided, so handles already open must see
        // it too.
        auto fn = platform::GetProc<std::int32_t (*)(void*, int, void*, std::uint32_t, wchar_t*)>(shell, "SHGetFolderPathW");
        ASSERT_EQ(reinterpret_cast<void*>(fn), reinterpret_cast<void*>(&Provided));
        wchar_t path[platform::kMaxPathChars] = {};
        EXPECT_EQ(fn(nullptr, 0, nullptr, 0, path), 0);
        EXPECT_EQ(std::wstring(path), L"X");
        // Other libraries keep their own functions.
        platform::HMODULE other = platform::LoadLibrary(L"kernel32.dll");
        EXPECT_NE(platform::GetProcAddress(other, "SHGetFolderPathW"), reinterpret_cast<void*>(&Provided));
        platform::FreeLibrary(other);
    }
    EXPECT_EQ(platform::GetProcAddress(shell, "SHGetFolderPathW"), system);
    {
        // A null function hides the name: the lookup fails as for an unknown function and does not
        // fall through to the system's.
        platform::CProvidedFunction hidden(L"shell32.dll", "SHGetFolderPathW", nullptr);
        platform::SetLastError(0);
        EXPECT_EQ(platform::GetProcAddress(shell, "SHGetFolderPathW"), nullptr);
        EXPECT_EQ(platform::GetLastError(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_EQ(platform::GetProcAddress(shell, "SHGetFolderPathW"), system);
    platform::FreeLibrary(shell);
}

} // namespace
