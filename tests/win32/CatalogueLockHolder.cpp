// Holds one lock of a catalogue for the catalogue tests: takes the table's lock beside the
// database, says "locked" on standard output, and keeps the lock until standard input ends.
// Usage: catalogue_lock_holder DATABASE TABLE shared|exclusive
#include "addon/catalogue/CatalogueLock.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::vector<std::wstring> args = platform::process::ProgramArguments(argc, argv);
    if (args.size() != 4 || (args[3] != L"shared" && args[3] != L"exclusive")) {
        std::fputs("usage: catalogue_lock_holder DATABASE TABLE shared|exclusive\n", stderr);
        return 2;
    }
    const std::string table = platform::WideToUtf8(args[2]);
    vantro::CCatalogueTableLock lock(args[1], table.c_str(), args[3] == L"shared");
    std::puts(lock.Held() ? "locked" : "failed");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return lock.Held() ? 0 : 1;
}
