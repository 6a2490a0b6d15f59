// What every subcommand file of vantro-catalogue sees. A subcommand registers itself:
//
//     VANTRO_CATALOGUE_SUBCOMMAND(lookup, "lookup --db FILE [--lang CODE] URL")
//     {
//         ArgList list(args);                 // args: the words after the subcommand's name
//         std::string db = list.Option("--db");
//         ...
//         return 0;                           // the exit code
//     }
//
// Bad arguments: throw UsageError("what is wrong"); main prints it with the usage line and
// exits with 2.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace catalogue_tool {

using SubcommandMain = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    const char* name;
    const char* usage; // one line: the name and its arguments
    SubcommandMain run;
};

int RegisterSubcommand(const Subcommand& subcommand);
std::vector<Subcommand> Subcommands(); // in name order

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of one subcommand: options ("--name VALUE", "--flag") taken out by name, the
// rest left as positional words in their order.
class ArgList {
public:
    explicit ArgList(const std::vector<std::string>& args) : m_args(args) {}

    // The value of "--name VALUE" (the last one wins), removed from the list; fallback when
    // absent. A name without a value throws UsageError.
    std::string Option(const std::string& name, const std::string& fallback = std::string());
    bool Has(const std::string& name) const;
    // A flag without a value, removed from the list.
    bool Flag(const std::string& name);
    // What is left once the options are taken; a word starting with "--" throws UsageError.
    std::vector<std::string> Positional() const;
    // Throws UsageError unless nothing is left.
    void ExpectEmpty() const;

private:
    std::vector<std::string> m_args;
};

// Checks the arguments of a subcommand that looks one URL up in a database: throws UsageError
// unless db is given and rest holds exactly one URL; false, once stderr says so, when db is no
// file.
bool CheckDatabaseAndUrl(const char* subcommand, const std::string& db, const std::vector<std::string>& rest);

} // namespace catalogue_tool

#define VANTRO_CATALOGUE_SUBCOMMAND(name, usage)                                                  \
    static int name##_SubcommandMain(const std::vector<std::string>& args);                       \
    [[maybe_unused]] static const int name##_subcommand_registered =                              \
        ::catalogue_tool::RegisterSubcommand({#name, usage, &name##_SubcommandMain});             \
    static int name##_SubcommandMain([[maybe_unused]] const std::vector<std::string>& args)
