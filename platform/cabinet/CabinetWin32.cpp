/*
 * Walks a cabinet with the Windows Setup API and turns its notifications into calls of the
 * caller's callback. SetupIterateCabinetW calls Notify with a Context on the caller's stack, which
 * carries the callback in and the aborted flag out. Notify converts names between wide and narrow
 * text and hands the chosen target back through the API's own structure. IterateCabinet then reads
 * the last error and the flag to tell a cancelled run from a failed one.
 */
#include "platform/cabinet/Cabinet.h"

#include <windows.h>
#include <setupapi.h>

#include <cwchar>

#include "platform/error/LastError.h"
#include "platform/text/Text.h"

namespace platform::cabinet {

namespace {

struct Context {
    const Callback* callback;
    bool aborted = false;
};

UINT Result(Answer answer)
{
    switch (answer) {
    case Answer::DoIt:
        return FILEOP_DOIT;
    case Answer::Skip:
        return FILEOP_SKIP;
    case Answer::Abort:
        return FILEOP_ABORT;
    case Answer::NoError:
        break;
    }
    return NO_ERROR;
}

UINT CALLBACK Notify(PVOID data, UINT notification, UINT_PTR param1, UINT_PTR)
{
    Context& context = *static_cast<Context*>(data);
    FileInfo info;
    switch (notification) {
    case SPFILENOTIFY_FILEINCABINET: {
        auto* file = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
        info.nameInCabinet = WideToNarrow(file->NameInCabinet);
        info.size = file->FileSize;
        const Answer answer = (*context.callback)(Notification::FileInCabinet, info);
        if (answer == Answer::DoIt) {
            const std::wstring target = NarrowToWide(info.targetPath);
            // FullTargetName holds MAX_PATH (260) characters with the terminator, so 259 is the
            // longest name that fits; an empty or longer one ends the run here.
            if (target.empty() || target.size() >= MAX_PATH) {
                context.aborted = true;
                file->Win32Error = ERROR_FILENAME_EXCED_RANGE;
                ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return FILEOP_ABORT;
            }
            std::wmemcpy(file->FullTargetName, target.c_str(), target.size() + 1);
        }
        if (answer == Answer::Abort) {
            context.aborted = true;
            ::SetLastError(ERROR_CANCELLED);
        }
        return Result(answer);
    }
    case SPFILENOTIFY_FILEEXTRACTED: {
        auto* paths = reinterpret_cast<FILEPATHS_W*>(param1);
        // A nonzero return stops the iteration and becomes its last error, so a failed write is
        // passed on without telling the callback.
        if (paths->Win32Error != NO_ERROR)
            return paths->Win32Error;
        info.targetPath = WideToNarrow(paths->Target);
        const Answer answer = (*context.callback)(Notification::FileExtracted, info);
        if (answer == Answer::Abort) {
            context.aborted = true;
            return ERROR_CANCELLED;
        }
        return NO_ERROR;
    }
    case SPFILENOTIFY_NEEDNEWCABINET:
        return Result((*context.callback)(Notification::NeedNewCabinet, info));
    }
    return NO_ERROR;
}

} // namespace

bool IterateCabinet(const std::string& path, const Callback& callback, std::string& error)
{
    Context context{&callback};
    const std::wstring cabinet = NarrowToWide(path);
    if (::SetupIterateCabinetW(cabinet.c_str(), 0, Notify, &context))
        return true;
    const DWORD code = ::GetLastError();
    // The flag is also set for a target name that does not fit, so the code is compared too: only
    // ERROR_CANCELLED gives the fixed text, while ERROR_FILENAME_EXCED_RANGE gets the system's.
    error = context.aborted && code == ERROR_CANCELLED ? "the extraction was aborted"
                                                        : WideToNarrow(ErrorText(static_cast<std::int32_t>(code))) +
                                                              " (error " + std::to_string(code) + ")";
    return false;
}

} // namespace platform::cabinet
