// A stand-in browser window for the Updater's tests, named like the browser program: it lists
// its window as vantro-browser does and then either ends on SIGTERM ("quits") or ignores it
// ("stubborn") until it is killed.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/shellwindows/ShellWindows.h"

int main(int argc, char** argv)
{
    const bool stubborn = argc > 1 && std::strcmp(argv[1], "stubborn") == 0;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (stubborn)
        signal(SIGTERM, SIG_IGN);
    else
        sigprocmask(SIG_BLOCK, &term, nullptr);
    platform::shellwindows::CRegisteredWindow window("A page - Vantro");
    if (stubborn)
        for (;;)
            pause();
    int received = 0;
    sigwait(&term, &received);
    return 0;
}
