#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>
#include <vector>

namespace platform::process {

// How a started program is set apart from the one that starts it.
struct StartOptions {
    // A session of its own, so that the end of the starter's terminal session (SIGHUP) does
    // not end it.
    bool ownSession = false;
    // When set: standard input from /dev/null, standard output and error appended to this file.
    std::string outputFile;
};

// Starts a program with an argument vector (argv[0] is the program's path), never through a
// shell (on Windows CreateProcessW, with the arguments quoted as its command-line parser reads
// them back; narrow text is the ANSI code page's there), with this process's environment and working folder. Returns the child's process id,
// or -1 with errno set when it could not be started. The child is not waited for: it is
// reaped by a background waiter so that no zombie is left behind.
int StartDetached(const std::vector<std::string>& argv, const StartOptions& options = {});

// Starts the program with the rights of an administrator, asking the user: on Windows through
// ShellExecuteEx "runas"; on Linux through pkexec where it is installed, otherwise the program
// is started plainly. Not waited for.
int StartElevated(const std::vector<std::string>& argv, const StartOptions& options = {});

// This program's arguments as wide text, the program first: on Windows as the command line
// gives them (CommandLineToArgvW, so no character is lost to the ANSI code page), on Linux
// argv in the narrow character set.
std::vector<std::wstring> ProgramArguments(int argc, char** argv);

// The full path of a program found on PATH, or empty.
std::string FindOnPath(const std::string& name);

struct RunResult {
    bool started = false;
    int exitCode = -1;     // -1 when the program was killed or did not end in time
    std::string output;    // standard output and standard error, interleaved
};

// Runs a program to its end (killed after timeoutSeconds) and collects what it printed.
RunResult RunAndCapture(const std::vector<std::string>& argv, int timeoutSeconds = 60);

#ifndef _WIN32
// The user on whose behalf this process runs: the one who asked for elevation when pkexec
// started it as root (PKEXEC_UID), else its own user.
uid_t InvokingUser();

// True when this process runs as root on behalf of another user (through pkexec).
bool ElevatedForAnotherUser();
#endif

} // namespace platform::process
