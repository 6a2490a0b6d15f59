#pragma once
// Cabinets for the Updater's tests, built with any file names, and code signatures made with
// test certificates: a trusted root with its publisher and another publisher, and an
// untrusted root with a publisher of the same name.
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantro::test {

using CabinetFiles = std::vector<std::pair<std::string, std::string>>; // name in cabinet, content

// Writes a cabinet holding the files under exactly the names given.
void MakeCabinet(const std::filesystem::path& path, const CabinetFiles& files);

class CSigningKit {
public:
    // Creates the certificates in folder; false when openssl is missing or fails.
    bool Create(const std::filesystem::path& folder);

    enum class Signer { Publisher, OtherPublisher, UntrustedPublisher };
    // Signs input into output, and then adds a nested second signature when asked; false when
    // osslsigncode fails.
    bool Sign(const std::filesystem::path& input, const std::filesystem::path& output, Signer signer,
              std::optional<Signer> nested = std::nullopt) const;

    std::filesystem::path TrustedRoot() const { return m_folder / "root.pem"; }
    static constexpr const char* kPublisher = "Vantro Test Publisher";

private:
    std::filesystem::path m_folder;
};

// One kit for the whole test program, made on first use; null when openssl failed.
const CSigningKit* SharedSigningKit();

// An INF file whose DefaultInstall sets HKCU\Software\Vantro "updatedby" to 21, and that value
// as the installation left it.
inline constexpr char kUpdateInf[] = "[Version]\nSignature=\"$Windows NT$\"\n"
                                     "[DefaultInstall]\nAddReg=Values\n"
                                     "[Values]\nHKCU,Software\\Vantro,updatedby,0x00010001,21\n";
std::optional<std::uint32_t> InstalledUpdateValue();

} // namespace vantro::test
