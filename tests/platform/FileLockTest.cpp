// File locks between the lock objects of one process, which exclude each other as the locks of
// two processes do (tests/win32 has the two processes).
#include "platform/filelock/FileLock.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::CFileLock;
using platform::FileLockMode;

TEST(FileLock, HoldersOfOneProcessExcludeEachOther)
{
    vantro::test::TempDir dir{"filelock"};
    const std::wstring file = platform::PathToWide(dir.path()) + L"/\u00fcber.lock";
    CFileLock first;
    ASSERT_TRUE(first.Lock(file, FileLockMode::Exclusive));
    EXPECT_TRUE(first.Held());
    CFileLock second;
    EXPECT_FALSE(second.TryLock(file, FileLockMode::Shared));
    EXPECT_FALSE(second.Held());
    first.Unlock();
    EXPECT_FALSE(first.Held());
    // Shared beside shared, never exclusive beside either.
    EXPECT_TRUE(second.TryLock(file, FileLockMode::Shared));
    EXPECT_TRUE(first.TryLock(file, FileLockMode::Shared));
    EXPECT_FALSE(CFileLock().TryLock(file, FileLockMode::Exclusive));
    // Taking a lock again gives up the one held before: first no longer holds its shared lock.
    EXPECT_FALSE(first.TryLock(file, FileLockMode::Exclusive));
    second.Unlock();
    {
        CFileLock third;
        EXPECT_TRUE(third.TryLock(file, FileLockMode::Exclusive));
    }
    // The lock went with the object.
    EXPECT_TRUE(CFileLock().TryLock(file, FileLockMode::Exclusive));
}

TEST(FileLock, MissingFolderGivesNoLockAndNoWait)
{
    vantro::test::TempDir dir{"filelock"};
    CFileLock lock;
    EXPECT_FALSE(lock.Lock(platform::PathToWide(dir.path()) + L"/missing/x.lock", FileLockMode::Exclusive));
    EXPECT_FALSE(lock.Held());
}

} // namespace
