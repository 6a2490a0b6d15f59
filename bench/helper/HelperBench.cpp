// What a browser tab waits for: one attachment and detachment of the helper (registry reads
// and writes, the shared count, the catalogue reset of the first helper), and the dispatch of
// one browser event through the connection point.
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using platform::browser::fake::CFakeBrowser;

struct World {
    vantro::test::TestEnvironment env;
    World()
    {
        env.env().Set("VANTRO_INSTANCE_COUNTER", "vantro-helper-bench-" + std::to_string(getpid()));
        // Every server on a closed local port: the catalogue refresh that attachment starts
        // fails at once.
        std::map<std::string, std::string> config{{"web.host", "site.test"}};
        for (const char* name : {"update.host", "partner.host", "shopping.host", "pangora.host.de", "pangora.host.uk",
                                 "pangora.host.it"})
            config.emplace(name, "127.0.0.1:" + std::to_string(vantro::test::UnusedPort()));
        env.WriteConfig(config);
        vantro::SetVersionCheckStarter([] {});
    }
    ~World()
    {
        shm_unlink((vantro::InstanceCounterName() + ".lock").c_str());
        shm_unlink(vantro::InstanceCounterName().c_str());
    }
};

CComPtr<IObjectWithSite> NewHelper()
{
    CComPtr<IObjectWithSite> helper;
    vantro::CVantroHelper::CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&helper));
    return helper;
}

void BM_AttachDetach(benchmark::State& state)
{
    World world;
    auto browser = CFakeBrowser::Create();
    auto other = NewHelper();
    if (state.range(0)) other->SetSite(browser->AsDispatch());  // a second tab keeps the count above 0
    auto helper = NewHelper();
    for (auto _ : state) {
        helper->SetSite(browser->AsDispatch());
        helper->SetSite(nullptr);
    }
    other->SetSite(nullptr);
}
BENCHMARK(BM_AttachDetach)->Arg(0)->Arg(1)->ArgName("otherTabOpen");

void BM_FrameEventDropped(benchmark::State& state)
{
    World world;
    auto browser = CFakeBrowser::Create();
    auto helper = NewHelper();
    helper->SetSite(browser->AsDispatch());
    auto frame = browser->AddFrame();
    for (auto _ : state) benchmark::DoNotOptimize(frame->FireBeforeNavigate2(L"http://ads.test/frame"));
    helper->SetSite(nullptr);
}
BENCHMARK(BM_FrameEventDropped);

}  // namespace

BENCHMARK_MAIN();
