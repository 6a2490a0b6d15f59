#include "platform/cabinet/Cabinet.h"

#include <libgcab.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform::cabinet {

namespace {

namespace fs = std::filesystem;

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    std::string Message(const char* fallback) const { return error && error->message ? error->message : fallback; }
};

// One pass over the cabinet. gcab asks about each file right before it writes it, so when it
// asks about a file, the one before it is whole: that is when the earlier file is put in place.
// Each file is written beside its target under a temporary name and renamed over the target
// only once it is whole, so a failure leaves the old file as it was.
class CExtraction {
public:
    explicit CExtraction(const Callback& callback) : m_callback(callback), m_cancel(g_cancellable_new()) {}
    ~CExtraction()
    {
        Discard();
        g_object_unref(m_cancel);
    }

    bool Run(GCabCabinet* cabinet, std::string& error)
    {
        GPtr<GFile> root(g_file_new_for_path("/"));
        ErrorHolder extractError;
        const bool extracted =
            gcab_cabinet_extract_simple(cabinet, root.get(), &CExtraction::OnFile, this, m_cancel, &extractError.error);
        if (extracted && m_error.empty())
            Finish();
        if (!m_error.empty()) {
            error = m_error;
            return false;
        }
        if (!extracted) {
            error = extractError.Message("a file cannot be extracted");
            return false;
        }
        return true;
    }

private:
    struct Pending {
        FileInfo info;
        std::string staged;
    };

    static gboolean OnFile(GCabFile* file, gpointer data) { return static_cast<CExtraction*>(data)->Next(file); }

    gboolean Next(GCabFile* file)
    {
        if (!m_error.empty() || !Finish())
            return FALSE;
        FileInfo info;
        const char* name = gcab_file_get_name(file);
        info.nameInCabinet = name ? name : "";
        info.size = gcab_file_get_size(file);
        const Answer answer = m_callback(Notification::FileInCabinet, info);
        if (answer == Answer::Abort)
            return Fail("the extraction was aborted");
        if (answer != Answer::DoIt || info.targetPath.empty())
            return FALSE;
        std::error_code ec;
        const fs::path target = fs::path(info.targetPath);
        const fs::path folder = fs::weakly_canonical(fs::absolute(target, ec).parent_path(), ec); // no ".." for gcab
        if (ec || !target.has_filename())
            return Fail("cannot write " + info.targetPath);
        // A name that is free: gcab creates the file itself (over an existing one it would write
        // a copy of its own and sync it, once per file).
        std::string staged;
        struct stat taken{};
        do
            staged = (folder / ("." + target.filename().string() + ".new-" + std::to_string(getpid()) + "-" +
                                              std::to_string(m_serial++)))
                         .string();
        while (lstat(staged.c_str(), &taken) == 0);
        m_pending = Pending{std::move(info), staged};
        gcab_file_set_extract_name(file, staged.c_str() + 1); // below the root folder "/"
        return TRUE;
    }

    // Puts the file written last in place of its target and tells the callback.
    bool Finish()
    {
        if (!m_pending)
            return true;
        Pending done = std::move(*m_pending);
        m_pending.reset();
        struct stat old{};
        if (stat(done.info.targetPath.c_str(), &old) == 0)
            chmod(done.staged.c_str(), old.st_mode & 07777);
        if (rename(done.staged.c_str(), done.info.targetPath.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            unlink(done.staged.c_str());
            return !Fail("cannot replace " + done.info.targetPath + ": " + why);
        }
        if (m_callback(Notification::FileExtracted, done.info) == Answer::Abort)
            return !Fail("the extraction was aborted");
        return true;
    }

    // A file that was not written whole is removed; its target stays as it was.
    void Discard()
    {
        if (m_pending)
            unlink(m_pending->staged.c_str());
        m_pending.reset();
    }

    gboolean Fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        Discard();
        g_cancellable_cancel(m_cancel);
        return FALSE;
    }

    const Callback& m_callback;
    GCancellable* m_cancel;
    std::optional<Pending> m_pending;
    std::string m_error;
    unsigned m_serial = 0;
};

bool Iterate(GInputStream* stream, const Callback& callback, std::string& error)
{
    GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    ErrorHolder loadError;
    if (!gcab_cabinet_load(cabinet.get(), stream, nullptr, &loadError.error)) {
        error = loadError.Message("the cabinet cannot be read");
        return false;
    }
    return CExtraction(callback).Run(cabinet.get(), error);
}

} // namespace

bool IterateCabinet(const std::string& path, const Callback& callback, std::string& error)
{
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    ErrorHolder openError;
    GPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, &openError.error));
    if (!stream) {
        error = openError.Message("the cabinet cannot be opened");
        return false;
    }
    return Iterate(G_INPUT_STREAM(stream.get()), callback, error);
}

bool IterateCabinetData(const void* data, std::size_t size, const Callback& callback, std::string& error)
{
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr));
    return Iterate(stream.get(), callback, error);
}

} // namespace platform::cabinet
