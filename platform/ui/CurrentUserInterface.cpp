/*
 * Hands out the installed user interface or, while none is installed, one shared platform default;
 * an installed object is not owned and must stay alive while in use.
 */
#include "platform/ui/UserInterface.h"

#include <atomic>

namespace platform::ui {

namespace {

std::atomic<IUserInterface*> g_installed{nullptr};

#ifdef _WIN32
using CPlatformUserInterface = CSystemUserInterface;
#else
using CPlatformUserInterface = CTerminalUserInterface;
#endif

} // namespace

IUserInterface& CurrentUserInterface()
{
    static CPlatformUserInterface platformInterface;
    IUserInterface* installed = g_installed.load();
    return installed ? *installed : platformInterface;
}

void SetUserInterface(IUserInterface* ui)
{
    g_installed.store(ui);
}

} // namespace platform::ui
