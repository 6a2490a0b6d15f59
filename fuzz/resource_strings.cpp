// Feeds arbitrary bytes to the string-table reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resources/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int invalid = 0;
    auto table = platform::CStringTable::Parse(text, &invalid);
    std::wstring s;
    // Ids are looked up whether or not the text defines them, and the results are ignored, so only
    // a fault in the reader fails the run.
    for (unsigned id = 0; id < 200; ++id)
        table.Find(id, s);
    return 0;
}
