// The weekly version check: started by a helper's attachment on a detached thread of its
// own when the last attachment lies more than seven days back.
#pragma once

namespace vantro {

// The thread procedure of the version check; takes no argument and returns when the check,
// with its dialog and the start of the updater, is done.
void VersionCheckThread();

}  // namespace vantro
