// Updater ARCHIVE TARGET-FOLDER: installs a downloaded update of the add-on. It asks the open
// browser windows to close, checks the archive's signature, extracts the archive into the
// target folder and runs the DefaultInstall section of the INF file that came with it.
#include <clocale>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "updater/InvokingUser.h"
#include "updater/Updater.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    updater::UseInvokingUsersFolders();
    return updater::RunUpdater(platform::process::ProgramArguments(argc, argv));
}
