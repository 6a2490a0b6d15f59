// vantro-catalogue: work with catalogue files and databases the way the add-on does.
//
//   vantro-catalogue SUBCOMMAND ARGS...      (vantro-catalogue help lists the subcommands)
//
// Built three times: vantro-catalogue holds the catalogue's own subcommands (import, lookup,
// coupons) and starts fast, without the price services' libraries; name it hands on to
// vantro-catalogue-name beside it (name alone, with libxml2 only), every other subcommand and
// help to vantro-catalogue-services beside it, which holds them all.
#include "tools/vantro-catalogue/Subcommand.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace catalogue_tool {

namespace {

std::vector<Subcommand>& Registered()
{
    static std::vector<Subcommand> list;
    return list;
}

void PrintUsage(std::ostream& out)
{
    out << "usage:\n";
    for (const Subcommand& s : Subcommands())
        out << "  vantro-catalogue " << s.usage << "\n";
}

} // namespace

int RegisterSubcommand(const Subcommand& subcommand)
{
    Registered().push_back(subcommand);
    return static_cast<int>(Registered().size());
}

std::vector<Subcommand> Subcommands()
{
    std::vector<Subcommand> list = Registered();
    std::sort(list.begin(), list.end(), [](const Subcommand& a, const Subcommand& b) { return std::strcmp(a.name, b.name) < 0; });
    return list;
}

std::string ArgList::Option(const std::string& name, const std::string& fallback)
{
    std::string value = fallback;
    for (std::size_t i = 0; i < m_args.size();) {
        if (m_args[i] != name) {
            ++i;
            continue;
        }
        if (i + 1 >= m_args.size())
            throw UsageError(name + " needs a value");
        value = m_args[i + 1];
        m_args.erase(m_args.begin() + static_cast<std::ptrdiff_t>(i), m_args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    return value;
}

bool ArgList::Has(const std::string& name) const
{
    return std::find(m_args.begin(), m_args.end(), name) != m_args.end();
}

bool ArgList::Flag(const std::string& name)
{
    auto it = std::find(m_args.begin(), m_args.end(), name);
    if (it == m_args.end())
        return false;
    m_args.erase(it);
    return true;
}

std::vector<std::string> ArgList::Positional() const
{
    for (const auto& a : m_args)
        if (a.rfind("--", 0) == 0)
            throw UsageError("unknown option " + a);
    return m_args;
}

void ArgList::ExpectEmpty() const
{
    if (!Positional().empty())
        throw UsageError("unexpected argument " + m_args.front());
}

bool CheckDatabaseAndUrl(const char* subcommand, const std::string& db, const std::vector<std::string>& rest)
{
    if (db.empty())
        throw UsageError("--db is required");
    if (rest.size() != 1)
        throw UsageError("exactly one URL is needed");
    if (!std::filesystem::is_regular_file(db)) {
        std::cerr << "vantro-catalogue " << subcommand << ": no database " << db << "\n";
        return false;
    }
    return true;
}

} // namespace catalogue_tool

namespace {

#ifdef VANTRO_CATALOGUE_OTHERS
// Runs the program that holds the other subcommands with the same arguments; returns only
// when it cannot be started.
void RunOthers(char** argv)
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    const bool name = argv[1] && std::strcmp(argv[1], "name") == 0;
    std::string others = (self.parent_path() / (name ? VANTRO_CATALOGUE_NAME : VANTRO_CATALOGUE_OTHERS)).string();
    argv[0] = others.data();
    ::execv(others.c_str(), argv);
}
#else
void RunOthers(char**) {}
#endif

} // namespace

int main(int argc, char** argv)
{
    using namespace catalogue_tool;
    std::setlocale(LC_ALL, "");
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        RunOthers(argv);
        PrintUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Subcommand& s : Subcommands()) {
        if (std::strcmp(s.name, argv[1]) != 0)
            continue;
        try {
            return s.run(args);
        } catch (const UsageError& e) {
            std::cerr << "vantro-catalogue " << s.name << ": " << e.what() << "\n"
                      << "usage: vantro-catalogue " << s.usage << "\n";
            return 2;
        }
    }
    RunOthers(argv);
    std::cerr << "vantro-catalogue: unknown subcommand " << argv[1] << "\n";
    PrintUsage(std::cerr);
    return 2;
}
