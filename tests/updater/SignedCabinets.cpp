/*
 * Builds cabinets with libgcab and signs them by running openssl and osslsigncode.
 * SharedSigningKit creates the keys and certificates in one folder on first use; Sign then picks
 * the pair that belongs to the signer asked for, so Create has to succeed before Sign. A program
 * that is missing or fails comes back as false or null for the test to assert on.
 * InstalledUpdateValue reads the registry value that tells whether the INF ran.
 */
#include "tests/updater/SignedCabinets.h"

#include <libgcab.h>

#include <fstream>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"

namespace vantro::test {

namespace fs = std::filesystem;

void MakeCabinet(const fs::path& path, const CabinetFiles& files)
{
    GCabCabinet* cabinet = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    for (const auto& [name, content] : files) {
        GBytes* bytes = g_bytes_new(content.data(), content.size());
        GCabFile* file = gcab_file_new_with_bytes(name.c_str(), bytes);
        gcab_folder_add_file(folder, file, FALSE, nullptr, nullptr);
        g_object_unref(file);
        g_bytes_unref(bytes);
    }
    gcab_cabinet_add_folder(cabinet, folder, nullptr);
    GFile* out = g_file_new_for_path(path.c_str());
    GFileOutputStream* stream = g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    // stream is null when the path cannot be opened; the write is then skipped and the objects are
    // still released.
    if (stream) {
        gcab_cabinet_write_simple(cabinet, G_OUTPUT_STREAM(stream), nullptr, nullptr, nullptr, nullptr);
        g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, nullptr);
        g_object_unref(stream);
    }
    g_object_unref(out);
    g_object_unref(folder);
    g_object_unref(cabinet);
}

namespace {

bool Run(const std::vector<std::string>& argv)
{
    auto result = platform::process::RunAndCapture(argv, 60);
    return result.exitCode == 0;
}

bool MakeRoot(const std::string& openssl, const fs::path& folder, const std::string& name, const std::string& cn)
{
    return Run({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-keyout",
                (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string(), "-subj", "/CN=" + cn,
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

// Two steps: openssl makes a key and a request, then root signs the request, so MakeRoot must have
// run for that name. The extensions come in a file because openssl x509 takes none from the
// request by default.
bool MakeSigner(const std::string& openssl, const fs::path& folder, const std::string& name, const std::string& cn,
                const std::string& root)
{
    const std::string key = (folder / (name + ".key")).string();
    const std::string request = (folder / (name + ".csr")).string();
    const std::string extensions = (folder / "codesign.ext").string();
    std::ofstream(extensions) << "extendedKeyUsage=codeSigning\nkeyUsage=digitalSignature\nbasicConstraints=CA:FALSE\n";
    return Run({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj",
                "/CN=" + cn + "/O=Vantro Tests"}) &&
           Run({openssl, "x509", "-req", "-in", request, "-CA", (folder / (root + ".pem")).string(), "-CAkey",
                (folder / (root + ".key")).string(), "-CAcreateserial", "-days", "30", "-out",
                (folder / (name + ".pem")).string(), "-extfile", extensions});
}

} // namespace

bool CSigningKit::Create(const fs::path& folder)
{
    m_folder = folder;
    const std::string openssl = platform::process::FindOnPath("openssl");
    if (openssl.empty())
        return false;
    // Roots come before the signers they sign, and the first failure stops the chain. The two
    // roots share a name but not a key, and so do publisher and impostor, so a check by name alone
    // cannot tell them apart. TrustedRoot hands out root.pem alone.
    return MakeRoot(openssl, folder, "root", "Vantro Test Root") &&
           MakeRoot(openssl, folder, "untrusted", "Vantro Test Root") &&
           MakeSigner(openssl, folder, "publisher", kPublisher, "root") &&
           MakeSigner(openssl, folder, "other", "Someone Else", "root") &&
           MakeSigner(openssl, folder, "impostor", kPublisher, "untrusted");
}

bool CSigningKit::Sign(const fs::path& input, const fs::path& output, Signer signer, std::optional<Signer> nested) const
{
    auto name = [](Signer s) {
        return std::string(s == Signer::Publisher ? "publisher" : s == Signer::OtherPublisher ? "other" : "impostor");
    };
    auto command = [&](Signer s, const fs::path& in, const fs::path& out, bool nest) {
        std::vector<std::string> argv{platform::process::FindOnPath("osslsigncode"), "sign"};
        if (nest)
            argv.push_back("-nest");
        argv.insert(argv.end(), {"-certs", (m_folder / (name(s) + ".pem")).string(), "-key",
                                 (m_folder / (name(s) + ".key")).string(), "-in", in.string(), "-out", out.string()});
        return argv;
    };
    // An output left from an earlier call must not pass for the result of this one when signing
    // fails.
    fs::remove(output);
    if (platform::process::FindOnPath("osslsigncode").empty())
        return false;
    if (!nested)
        return Run(command(signer, input, output, false));
    // With a nested signature, "signed.cab" is made by way of "signed.cab.first": the first run
    // signs input into it, the second adds the other signature with -nest. The file in between is
    // removed whatever the outcome.
    const fs::path first = output.string() + ".first";
    fs::remove(first);
    const bool ok = Run(command(signer, input, first, false)) && Run(command(*nested, first, output, true));
    fs::remove(first);
    return ok;
}

const CSigningKit* SharedSigningKit()
{
    static TempDir keys("vantro-signing-kit"); // kept for the whole program, removed at its end
    // Runs once; a failed Create is remembered too, so later calls return null without a new
    // attempt. keys is declared first because its folder must exist by then.
    static CSigningKit* kit = [] {
        auto* made = new CSigningKit();
        return made->Create(keys.path()) ? made : nullptr;
    }();
    return kit;
}

std::optional<std::uint32_t> InstalledUpdateValue()
{
    platform::CRegKey key;
    std::uint32_t value = 0;
    // The query runs only on a key that opened. A missing key or value gives an empty result,
    // distinct from a stored 0.
    if (key.Open(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_READ) != 0 ||
        platform::RegQueryDword(key.get(), L"updatedby", &value) != 0)
        return std::nullopt;
    return value;
}

} // namespace vantro::test
