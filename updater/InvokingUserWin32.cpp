#include "updater/InvokingUser.h"

namespace updater {

// An elevated program runs as the user who asked for the elevation, with that user's profile:
// there is nothing to switch.
void UseInvokingUsersFolders() {}

CActAsInvokingUser::CActAsInvokingUser(bool) {}

CActAsInvokingUser::~CActAsInvokingUser() = default;

} // namespace updater
