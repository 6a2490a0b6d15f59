#include "platform/cabinet/Cabinet.h"

#include <libgcab.h>

#include <memory>
#include <vector>

namespace platform::cabinet {

namespace {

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

// Extracts the one file whose name matches into the folder of its target path.
struct OneFile {
    GCabFile* wanted;
    std::string extractName;
};

gboolean AcceptOne(GCabFile* file, gpointer data)
{
    auto* one = static_cast<OneFile*>(data);
    if (file != one->wanted)
        return FALSE;
    gcab_file_set_extract_name(file, one->extractName.c_str());
    return TRUE;
}

bool Iterate(GInputStream* stream, const Callback& callback, std::string& error)
{
    GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    ErrorHolder loadError;
    if (!gcab_cabinet_load(cabinet.get(), stream, nullptr, &loadError.error)) {
        error = loadError.Message("the cabinet cannot be read");
        return false;
    }
    std::vector<GCabFile*> files;
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
    for (guint f = 0; folders && f < folders->len; ++f) {
        auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, f));
        GSList* list = gcab_folder_get_files(folder);
        for (GSList* item = list; item; item = item->next)
            files.push_back(static_cast<GCabFile*>(item->data));
        g_slist_free(list);
    }
    for (GCabFile* file : files) {
        FileInfo info;
        const char* name = gcab_file_get_name(file);
        info.nameInCabinet = name ? name : "";
        info.size = gcab_file_get_size(file);
        Answer answer = callback(Notification::FileInCabinet, info);
        if (answer == Answer::Abort) {
            error = "the extraction was aborted";
            return false;
        }
        if (answer != Answer::DoIt || info.targetPath.empty())
            continue;
        std::string target = info.targetPath;
        auto slash = target.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
        OneFile one{file, target.substr(slash == std::string::npos ? 0 : slash + 1)};
        GPtr<GFile> destination(g_file_new_for_path(folder.c_str()));
        ErrorHolder extractError;
        if (!gcab_cabinet_extract_simple(cabinet.get(), destination.get(), AcceptOne, &one, nullptr,
                                         &extractError.error)) {
            error = extractError.Message("a file cannot be extracted");
            return false;
        }
        if (callback(Notification::FileExtracted, info) == Answer::Abort) {
            error = "the extraction was aborted";
            return false;
        }
    }
    return true;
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
