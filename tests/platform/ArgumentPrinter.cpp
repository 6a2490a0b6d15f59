// A program for the process tests: prints each argument it was given as "[argument]" on a
// line of its own. "--exit N" ends it with the code N; "--sleep" waits for a day; "--write
// FILE" writes the lines to FILE (created under another name and renamed, so a reader sees it
// whole) instead of to standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    std::string lines;
    std::string file;
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--exit" && i + 1 < argc)
            exitCode = std::atoi(argv[++i]);
        else if (argument == "--write" && i + 1 < argc)
            file = argv[++i];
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
