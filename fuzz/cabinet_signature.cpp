// Archives of any shape: the signed parts named by the cabinet reader lie inside the archive,
// and the digest reader takes any bytes, also the signature's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/CabinetSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)updater::ReadIndirectDigest(bytes);
    const auto layout = updater::ReadCabinetSignature(bytes);
    if (!layout)
        return 0;
    if (layout->signature.data() < bytes.data() || layout->signature.data() + layout->signature.size() > bytes.data() + size)
        std::abort();
    for (const auto& range : layout->digested)
        if (range.offset > size || range.length > size - range.offset)
            std::abort();
    (void)updater::ReadIndirectDigest(layout->signature);
    return 0;
}
