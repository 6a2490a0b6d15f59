#pragma once
// An Updater elevated through pkexec runs as root in root's environment, yet installs for the
// user who asked for it: that user's settings are changed, as that user.

namespace updater {

// Points this process's per-user folders (HOME, so the user's registry tree) at the invoking
// user when the Updater runs elevated for another user; nothing otherwise.
void UseInvokingUsersFolders();

// While it lives, files are created and changed with the invoking user's rights (effective
// user and group), so the user's settings stay the user's own. Nothing when not elevated or
// not needed.
class CActAsInvokingUser {
public:
    explicit CActAsInvokingUser(bool needed = true);
    ~CActAsInvokingUser();
    CActAsInvokingUser(const CActAsInvokingUser&) = delete;
    CActAsInvokingUser& operator=(const CActAsInvokingUser&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_switched = false;
    bool m_ok = true;
};

} // namespace updater
