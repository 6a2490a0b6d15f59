/*
 * Lets a process elevated for another user work in that user's home folder and, for the lifetime
 * of a CActAsInvokingUser, with that user's effective ids. Without such an elevation both leave
 * the process as it is.
 */
#include "updater/InvokingUser.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process/Process.h"

namespace updater {

namespace {

const passwd* InvokingAccount()
{
    return platform::process::ElevatedForAnotherUser() ? getpwuid(platform::process::InvokingUser()) : nullptr;
}

} // namespace

void UseInvokingUsersFolders()
{
    const passwd* account = InvokingAccount();
    if (!account || !account->pw_dir)
        return;
    setenv("HOME", account->pw_dir, 1);
    // If set, this variable would take precedence over the folder derived from HOME.
    unsetenv("XDG_CONFIG_HOME");
}

CActAsInvokingUser::CActAsInvokingUser(bool needed)
{
    if (!needed || !platform::process::ElevatedForAnotherUser())
        return;
    const uid_t uid = platform::process::InvokingUser();
    const passwd* account = getpwuid(uid);
    const gid_t gid = account ? account->pw_gid : static_cast<gid_t>(uid);
    // Set before the attempt, so that the destructor also undoes a switch that changed only the
    // group.
    m_switched = true;
    // Group first: once the effective user is no longer root, the group may not be changed. The
    // destructor goes the opposite way for the same reason.
    m_ok = setegid(gid) == 0 && seteuid(uid) == 0;
}

CActAsInvokingUser::~CActAsInvokingUser()
{
    if (!m_switched)
        return;
    if (seteuid(0) != 0 || setegid(0) != 0)
        std::abort(); // never go on with the wrong rights
}

} // namespace updater
