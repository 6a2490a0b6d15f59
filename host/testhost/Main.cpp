// vantro-testhost.exe: plays Internet Explorer 8 for the browser helpers registered on this
// machine, under Wine, where no browser loads them.
//
//   vantro-testhost.exe [--size WxH] [--dump-markup FILE] [--screenshot FILE.png]
//                       (URL | --click ID | --click-link TEXT | --click-pane | --wait-file FILE | --print ID)...
//
// Makes the window tree, attaches every helper of the Browser Helper Objects key, then runs
// the steps in order (a URL is a navigation typed by the user; a click is a user's click on
// an element of the current page, or on the pane an add-on put into the status bar; a wait
// keeps the window going until a file exists; a print writes an element's markup), prints what a test checks, writes the files, and closes
// the way the browser closes: helpers detached and released, windows destroyed, modules
// unloaded where they allow it. Exit code 0, 1 when a step failed, 2 for a wrong command line.
#include "host/testhost/Host.h"
#include "host/testhost/WindowPicture.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Step {
    enum class Kind { Navigate, ClickId, ClickLink, ClickPane, WaitFile, Print } kind;
    std::wstring value;
};

struct Options {
    int width = 1024;
    int height = 720;
    std::wstring markupFile;
    std::wstring pictureFile;
    std::vector<Step> steps;
};

void Print(const std::wstring& line)
{
    std::string text = testhost::Utf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int Usage(const std::wstring& problem)
{
    std::fwprintf(stderr, L"vantro-testhost: %ls\nusage: vantro-testhost.exe [--size WxH] [--dump-markup FILE] "
                          L"[--screenshot FILE.png]\n    (URL | --click ID | --click-link TEXT | --click-pane | --wait-file FILE | --print ID)...\n",
                  problem.c_str());
    return 2;
}

bool ParseSize(const std::wstring& text, int& width, int& height)
{
    wchar_t x = 0;
    return std::swscanf(text.c_str(), L"%d%lc%d", &width, &x, &height) == 3 && (x == L'x' || x == L'X') &&
           width >= 200 && height >= 150 && width <= 4096 && height <= 4096;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    for (int k = 1; k < argc; ++k) {
        std::wstring arg = argv[k];
        auto value = [&](std::wstring& out) {
            if (k + 1 >= argc)
                return false;
            out = argv[++k];
            return true;
        };
        std::wstring v;
        if (arg == L"--size") {
            if (!value(v) || !ParseSize(v, options.width, options.height))
                return Usage(L"--size takes WIDTHxHEIGHT");
        } else if (arg == L"--dump-markup") {
            if (!value(options.markupFile))
                return Usage(L"--dump-markup takes a file");
        } else if (arg == L"--screenshot") {
            if (!value(options.pictureFile))
                return Usage(L"--screenshot takes a file");
        } else if (arg == L"--click") {
            if (!value(v))
                return Usage(L"--click takes an element id");
            options.steps.push_back({Step::Kind::ClickId, v});
        } else if (arg == L"--click-link") {
            if (!value(v))
                return Usage(L"--click-link takes a text of the link's address");
            options.steps.push_back({Step::Kind::ClickLink, v});
        } else if (arg == L"--print") {
            if (!value(v))
                return Usage(L"--print takes an element id");
            options.steps.push_back({Step::Kind::Print, v});
        } else if (arg == L"--click-pane") {
            options.steps.push_back({Step::Kind::ClickPane, L""});
        } else if (arg == L"--wait-file") {
            if (!value(v))
                return Usage(L"--wait-file takes a file");
            options.steps.push_back({Step::Kind::WaitFile, v});
        } else if (arg.rfind(L"--", 0) == 0) {
            return Usage(L"unknown option " + arg);
        } else {
            options.steps.push_back({Step::Kind::Navigate, arg});
        }
    }

    // Steps run in order: a click needs a page before it.
    for (const Step& step : options.steps) {
        if (step.kind == Step::Kind::Navigate)
            break;
        if (step.kind != Step::Kind::WaitFile)
            return Usage(L"a click or print before the first URL: the steps run in order, so put it after the page's URL");
    }

    if (FAILED(OleInitialize(nullptr))) {
        Print(L"OleInitialize failed");
        return 1;
    }
    int result = 0;
    {
        testhost::CHost host(Print);
        if (!host.CreateWindows(options.width, options.height)) {
            Print(L"the browser window could not be made");
            OleUninitialize();
            return 1;
        }
        host.AttachHelpers();
        host.Show();
        for (const Step& step : options.steps) {
            if (host.QuitRequested())
                break;
            switch (step.kind) {
            case Step::Kind::Navigate: host.Navigate(step.value); break;
            case Step::Kind::ClickId:
                if (!host.ClickId(step.value))
                    result = 1;
                break;
            case Step::Kind::ClickLink:
                if (!host.ClickLink(step.value))
                    result = 1;
                break;
            case Step::Kind::ClickPane:
                if (!host.ClickStatusPane())
                    result = 1;
                break;
            case Step::Kind::Print:
                if (!host.PrintElement(step.value))
                    result = 1;
                break;
            case Step::Kind::WaitFile:
                if (!host.WaitForFile(step.value))
                    result = 1;
                break;
            }
        }
        host.Report();
        if (!options.markupFile.empty()) {
            std::ofstream file(std::filesystem::path(options.markupFile), std::ios::binary);
            file << testhost::Utf8(host.Markup());
            if (!file.flush()) {
                Print(L"markup not written to " + options.markupFile);
                result = 1;
            }
        }
        if (!options.pictureFile.empty()) {
            std::wstring problem = testhost::WriteWindowPicture(host.Frame(), options.pictureFile);
            Print(problem.empty() ? L"picture written to " + options.pictureFile : L"picture not written: " + problem);
            if (!problem.empty())
                result = 1;
        }
        host.Close();
    }
    OleUninitialize();
    return result;
}
