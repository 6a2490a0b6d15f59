// A program for the process tests: prints each argument it was given (as the program reads
// its arguments, platform::process::ProgramArguments) as "[argument]" on a line of its own. "--exit N" ends it with the code N; "--sleep" waits for a day; "--write
// FILE" writes the lines to FILE (created under another name and renamed, so a reader sees it
// whole) instead of to standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "platform/process/Process.h"
#include "platform/text/Text.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (const auto& argument : platform::process::ProgramArguments(argc, argv))
        arguments.push_back(platform::WideToNarrow(argument));
    std::string lines;
    std::string file;
    int exitCode = 0;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--exit" && i + 1 < arguments.size())
            exitCode = std::atoi(arguments[++i].c_str());
        else if (argument == "--write" && i + 1 < arguments.size())
            file = arguments[++i];
        else if (argument == "--sleep")
            std::this_thread::sleep_for(std::chrono::hours(24));
        else
            lines += "[" + argument + "]\n";
    }
    if (file.empty()) {
        std::fputs(lines.c_str(), stdout);
    } else {
        {
            std::ofstream out(file + ".part", std::ios::binary);
            out << lines;
        }
        std::filesystem::rename(file + ".part", file);
    }
    return exitCode;
}
