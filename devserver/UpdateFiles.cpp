// The update server: every regular file directly inside the root folder, by its name
// ("/prices.txt", "/coupons.txt", "/ie-version.txt", "/VANTR.CAB"), and never a file outside
// it. Registered after every area, so an area's own route of the same path wins.
#include "devserver/UpdateFiles.h"

#include "devserver/Faults.h"

#include <fstream>
#include <iterator>
#include <memory>

namespace devserver {

namespace {

std::string ContentType(const std::string& name)
{
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (ext == "txt")
        return "text/plain";
    if (ext == "html" || ext == "htm")
        return "text/html";
    if (ext == "xml")
        return "text/xml";
    if (ext == "png")
        return "image/png";
    return "application/octet-stream";
}

} // namespace

void RegisterUpdateFiles(httplib::Server& server, const Options& options)
{
    std::error_code ec;
    std::filesystem::path root = options.root.empty() ? options.root : std::filesystem::weakly_canonical(options.root, ec);
    server.Get(R"(/([A-Za-z0-9][A-Za-z0-9._-]*))", [root](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        std::error_code ec;
        // A link in the folder is served only when it leads to a file of the folder itself.
        std::filesystem::path file = std::filesystem::weakly_canonical(root / name, ec);
        if (root.empty() || ec || file.parent_path() != root || !std::filesystem::is_regular_file(file, ec)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        std::ifstream in(file, std::ios::binary);
        auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (FaultFor(req.path).truncate) {
            // Announce the whole file, send its first half, then drop the connection.
            std::size_t total = body->size();
            res.set_content_provider(total, ContentType(name),
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::size_t half = body->size() / 2;
                                         if (offset < half)
                                             sink.write(body->data() + offset, half - offset);
                                         return false;
                                     });
            return;
        }
        res.set_content(*body, ContentType(name));
    });
}

} // namespace devserver
