// vantro-regsvr: registers and unregisters a module, with the habits of regsvr32.
//
//   vantro-regsvr [/u] [/s] [/n] [/i[:CMDLINE]] MODULE
//     (none)  call DllRegisterServer
//     /u      unregister: DllUnregisterServer, or DllInstall(FALSE, CMDLINE) with /i
//     /i      call DllInstall(TRUE, CMDLINE) after DllRegisterServer (or alone with /n)
//     /n      do not call DllRegisterServer (only with /i)
//     /s      silent: print nothing on success
// Options may also be written with "-"; an argument starting with "/" that is not one of the
// options is the module's path. The exit code is 0 on success, 3 when the module
// cannot be loaded, 4 when a function is missing, 5 when it fails, 1 for bad arguments.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/error/LastError.h"
#include "platform/text/Text.h"

namespace {

using HRESULT = std::int32_t;
using ServerFunction = HRESULT (*)();
using InstallFunction = HRESULT (*)(int, const wchar_t*);

std::string Describe(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80004001u: return "not implemented (E_NOTIMPL)";
    case 0x80004002u: return "no such interface (E_NOINTERFACE)";
    case 0x80004005u: return "unspecified failure (E_FAIL)";
    case 0x8007000Eu: return "out of memory (E_OUTOFMEMORY)";
    case 0x80070005u: return "access denied (E_ACCESSDENIED)";
    case 0x80070057u: return "an argument is invalid (E_INVALIDARG)";
    case 0x80070002u: return "a file or key was not found";
    case 0x80040154u: return "the class is not registered (REGDB_E_CLASSNOTREG)";
    }
    // A system error carried in an HRESULT: the system's own words for it.
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u)
        return platform::WideToNarrow(platform::ErrorText(static_cast<std::int32_t>(hr & 0xFFFF)));
    return "failed";
}

int Usage()
{
    std::fprintf(stderr, "usage: vantro-regsvr [/u] [/s] [/n] [/i[:CMDLINE]] MODULE\n");
    return 1;
}

// "/u", "-s", "/i:user", ... in any letter case. Any other argument, an absolute path
// starting with "/" included, names the module.
bool IsOption(const std::string& arg)
{
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
        return false;
    std::string name;
    for (char c : arg.substr(1))
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name == "u" || name == "s" || name == "n" || name == "i" || name.rfind("i:", 0) == 0 ||
           (arg[0] == '-' && name.find('/') == std::string::npos);
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false, silent = false, noRegister = false, install = false;
    std::wstring installLine;
    bool haveInstallLine = false;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (IsOption(arg)) {
            std::string name = arg.substr(1);
            std::string lower;
            for (char c : name)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (lower == "u")
                unregister = true;
            else if (lower == "s")
                silent = true;
            else if (lower == "n")
                noRegister = true;
            else if (lower == "i") {
                install = true;
            } else if (lower.rfind("i:", 0) == 0) {
                install = true;
                haveInstallLine = true;
                installLine = platform::NarrowToWide(name.substr(2));
            } else {
                std::fprintf(stderr, "vantro-regsvr: unknown option %s\n", arg.c_str());
                return Usage();
            }
        } else if (module.empty()) {
            module = arg;
        } else {
            return Usage();
        }
    }
    if (module.empty() || (noRegister && !install))
        return Usage();

    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vantro-regsvr: the module %s cannot be loaded: %s\n", module.c_str(), dlerror());
        return 3;
    }
    auto call = [&](const char* name) -> int {
        auto function = reinterpret_cast<ServerFunction>(dlsym(handle, name));
        if (!function) {
            std::fprintf(stderr, "vantro-regsvr: %s was not found in %s\n", name, module.c_str());
            return 4;
        }
        HRESULT hr = function();
        if (hr < 0) {
            std::fprintf(stderr, "vantro-regsvr: %s in %s failed: %s (0x%08X)\n", name, module.c_str(), Describe(hr).c_str(),
                         static_cast<unsigned>(hr));
            return 5;
        }
        if (!silent)
            std::printf("%s in %s succeeded.\n", name, module.c_str());
        return 0;
    };
    auto callInstall = [&](bool installing) -> int {
        auto function = reinterpret_cast<InstallFunction>(dlsym(handle, "DllInstall"));
        if (!function) {
            std::fprintf(stderr, "vantro-regsvr: DllInstall was not found in %s\n", module.c_str());
            return 4;
        }
        HRESULT hr = function(installing ? 1 : 0, haveInstallLine ? installLine.c_str() : nullptr);
        if (hr < 0) {
            std::fprintf(stderr, "vantro-regsvr: DllInstall in %s failed: %s (0x%08X)\n", module.c_str(), Describe(hr).c_str(),
                         static_cast<unsigned>(hr));
            return 5;
        }
        if (!silent)
            std::printf("DllInstall in %s succeeded.\n", module.c_str());
        return 0;
    };

    int code = 0;
    if (unregister) {
        code = install ? callInstall(false) : 0;
        if (code == 0 && !noRegister)
            code = call("DllUnregisterServer");
    } else {
        if (!noRegister)
            code = call("DllRegisterServer");
        if (code == 0 && install)
            code = callInstall(true);
    }
    // The module stays loaded until the process ends: its background threads may still run.
    return code;
}
