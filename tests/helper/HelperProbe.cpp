// A browser process in miniature for the tests: one helper object on an in-memory browser,
// attached and detached on the commands read from standard input ("attach", "detach", one per
// line); answers "ok" on standard output after each. Ends at the end of its input.
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"

#include <iostream>
#include <string>

int main()
{
    vantro::SetVersionCheckStarter([] {});
    auto browser = platform::browser::fake::CFakeBrowser::Create();
    CComPtr<IObjectWithSite> helper;
    if (FAILED(vantro::CVantroHelper::CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&helper))))
        return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "attach")
            helper->SetSite(browser->AsDispatch());
        else if (line == "detach")
            helper->SetSite(nullptr);
        else
            continue;
        std::cout << "ok" << std::endl;
    }
    return 0;
}
