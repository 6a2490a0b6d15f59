// Signatures of update archives as they come from the archive: the primary signer is read out
// of any bytes and must end in a clear refusal or a decision, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/ArchiveSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view der(reinterpret_cast<const char*>(data), size);
    updater::CheckPrimarySigner(der, "/nonexistent/root.pem", "Vantro Test Publisher");
    return 0;
}
