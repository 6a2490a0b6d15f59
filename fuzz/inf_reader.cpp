// INF text of any shape: parsing never fails, and every section and value can be walked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/inf/Inf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto inf = platform::inf::CInfFile::Parse(text);
    size_t total = 0;
    for (const char* name : {"DefaultInstall", "Strings", "DestinationDirs", "Version"})
        for (const auto& line : inf.Section(name))
            total += line.key.size() + line.values.size();
    (void)inf.Value("DefaultInstall", "AddReg");
    return total > size * 4 + 64 ? 1 : 0;
}
