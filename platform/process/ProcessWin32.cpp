/*
 * Starts programs on Windows, runs them to collect their output and finds them by name. Arguments
 * arrive as narrow text, are widened and joined into one quoted command line, and the started
 * program splits that line back into its arguments. Detached starts and captured runs both pass
 * through Create, which settles redirection and who ends up with the process handle; elevated
 * starts go through the shell instead. The start functions report failure as -1 with errno
 * translated from the last Windows error, while a captured run reports it as a result that was not
 * started.
 */
#include "platform/process/Process.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>

#include "platform/text/Text.h"

namespace platform::process {

namespace {

// One argument as the program's command-line parser reads it back (CommandLineToArgvW rules).
std::wstring Quoted(const std::wstring& argument)
{
    // An empty argument has to be quoted, or it would vanish from the line and shift the ones
    // after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote, so they are counted until the next
        // character decides. Before a quote they are doubled and one more escapes the quote: a\"b
        // holds one backslash, so 1 * 2 + 1 = 3 are written before the quote. Before any other
        // character they are copied as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring CommandLine(const std::vector<std::string>& argv, size_t first)
{
    std::wstring line;
    for (size_t i = first; i < argv.size(); ++i) {
        // Quoted never returns an empty text, so the line is empty only before the first argument
        // and no separator is lost.
        if (!line.empty())
            line.push_back(L' ');
        line += Quoted(NarrowToWide(argv[i]));
    }
    return line;
}

// Must run directly after the failed call, since a later Windows call may overwrite the last
// error. ERROR_CANCELLED is what an elevated start yields when the user declines the prompt.
void SetErrnoFromLastError()
{
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
        errno = EACCES;
        break;
    case ERROR_CANCELLED:
        errno = ECANCELED;
        break;
    default:
        errno = EINVAL;
    }
}

// Sole owner of a Windows handle. CreateFileW reports failure as INVALID_HANDLE_VALUE and other
// calls as null; both are stored as null, so callers test h alone. Close may be called early and
// again by the destructor.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    void Close()
    {
        if (h)
            ::CloseHandle(h);
        h = nullptr;
    }
};

// Gives a child an input that is at its end at once. The handle is inheritable, as a standard
// handle must be to reach the child, and the caller has to close it.
HANDLE InheritableNul()
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// Starts argv with the given standard handles (all three or none). The process handle is
// handed back in *process when asked for, else closed.
int Create(const std::vector<std::string>& argv, DWORD flags, HANDLE input, HANDLE output, HANDLE* process)
{
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::wstring program = NarrowToWide(argv[0]);
    std::wstring line = Quoted(program);
    if (argv.size() > 1)
        line += L" " + CommandLine(argv, 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The output handle alone decides on redirection. Handle inheritance is switched on only with
    // it, so a plain start passes none of this process's handles on.
    const bool redirected = output != nullptr;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info{};
    // The program is named by its path, never looked for by the command line's first word.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, redirected ? TRUE : FALSE,
                          flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
        SetErrnoFromLastError();
        return -1;
    }
    ::CloseHandle(info.hThread);
    // From here the caller owns the process handle and must close it; without a taker it is closed
    // now, which does not affect the running program.
    if (process)
        *process = info.hProcess;
    else
        ::CloseHandle(info.hProcess);
    return static_cast<int>(info.dwProcessId);
}

} // namespace

int StartDetached(const std::vector<std::string>& argv, const StartOptions& options)
{
    // DETACHED_PROCESS keeps the child off this console, and the new process group keeps a Ctrl+C
    // typed for this process from reaching it.
    const DWORD flags = options.ownSession ? (DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP) : 0;
    if (options.outputFile.empty())
        return Create(argv, flags, nullptr, nullptr, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // With append access alone, each write goes to the end of the file, so earlier output is kept.
    // The handle here closes on return, while the child goes on with its inherited copy.
    Handle output(::CreateFileW(NarrowToWide(options.outputFile).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!output.h) {
        SetErrnoFromLastError();
        return -1;
    }
    Handle input(InheritableNul());
    return Create(argv, flags, input.h, output.h, nullptr);
}

int StartElevated(const std::vector<std::string>& argv, const StartOptions& options)
{
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::wstring program = NarrowToWide(argv[0]);
    const std::wstring parameters = CommandLine(argv, 1);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS is what fills info.hProcess, and NOASYNC completes the launch before the call
    // returns, so the thread needs no message loop afterwards.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        SetErrnoFromLastError();
        return -1;
    }
    int id = 0;
    if (info.hProcess) {
        id = static_cast<int>(::GetProcessId(info.hProcess));
        ::CloseHandle(info.hProcess);
    }
    // The shell can succeed without handing over a process. The result is then 1, which means only
    // "started" and must not be used as a process id.
    return id > 0 ? id : 1;
}

std::vector<std::wstring> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    // The process's own command line is the source; argc and argv serve only when it cannot be
    // split.
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    if (wide) {
        for (int i = 0; i < count; ++i)
            arguments.emplace_back(wide[i]);
        ::LocalFree(wide);
        return arguments;
    }
    for (int i = 0; i < argc; ++i)
        arguments.push_back(NarrowToWide(argv[i]));
    return arguments;
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty())
        return {};
    const std::wstring wide = NarrowToWide(name);
    wchar_t found[MAX_PATH * 4];
    const DWORD length = ::SearchPathW(nullptr, wide.c_str(), L".exe", static_cast<DWORD>(std::size(found)), found, nullptr);
    // When the buffer is too small, SearchPathW returns the size it needs instead of the length
    // written, so such a result means there is no usable path in found.
    if (length == 0 || length >= std::size(found))
        return {};
    const DWORD attributes = ::GetFileAttributesW(found);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return WideToNarrow(found);
}

RunResult RunAndCapture(const std::vector<std::string>& argv, int timeoutSeconds)
{
    RunResult result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return result;
    Handle reader(readEnd);
    // Both ends are created inheritable. The read end is then taken out of inheritance, so the
    // child receives only the end it writes to.
    Handle writer(writeEnd);
    ::SetHandleInformation(reader.h, HANDLE_FLAG_INHERIT, 0);
    Handle input(InheritableNul());
    HANDLE process = nullptr;
    const int id = Create(argv, CREATE_NO_WINDOW, input.h, writer.h, &process);
    // The child has its own copy by now. Were this one kept open, the pipe could never be seen as
    // closed from the reading side.
    writer.Close();
    input.Close();
    if (id <= 0)
        return result;
    Handle child(process);
    result.started = true;
    // Read until the program has ended and its output is drained. Not until the pipe closes:
    // programs it started (the system's services among them) may hold the pipe for longer.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutSeconds) * 1000;
    bool ended = false;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on a silent program, which would stop the
        // loop from ever reaching its deadline check.
        if (!::PeekNamedPipe(reader.h, nullptr, 0, nullptr, &available, nullptr))
            available = 0; // closed: all of it was read
        if (available > 0) {
            DWORD n = 0;
            if (!::ReadFile(reader.h, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) || n == 0)
                break;
            result.output.append(buffer, n);
            continue;
        }
        // Tested only when the pipe is empty, so output still waiting when the program ends is
        // collected before the loop stops.
        if (ended)
            break;
        if (::GetTickCount64() >= deadline) {
            ::TerminateProcess(child.h, 1);
            ::WaitForSingleObject(child.h, INFINITE);
            // Keeps the code 1 given to TerminateProcess from being taken for the program's own;
            // exitCode stays -1.
            timedOut = true;
            break;
        }
        // Once it has ended, one more look drains what it wrote last.
        ended = ::WaitForSingleObject(child.h, 20) == WAIT_OBJECT_0;
    }
    DWORD code = 0;
    if (!timedOut && ::GetExitCodeProcess(child.h, &code))
        result.exitCode = static_cast<int>(code);
    return result;
}

} // namespace platform::process
