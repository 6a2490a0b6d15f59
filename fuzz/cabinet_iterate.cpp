// Malformed cabinets: the iteration reads them, answers Skip for every file and must end with
// either success or an error message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cabinet/Cabinet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::cabinet;
    std::string error;
    size_t seen = 0;
    IterateCabinetData(data, size,
                       [&seen](Notification, FileInfo& info) {
                           seen += info.nameInCabinet.size();
                           return Answer::Skip;
                       },
                       error);
    return 0;
}
