// What the pane costs the browser's thread: a page-state change (which repaints the pane at
// once), a status-bar layout through the subclassed procedure, and composing a whole browser
// window tree into one picture (the screenshot path).
#include <benchmark/benchmark.h>

#include "tests/pane/PaneFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using namespace vantro;
using namespace vantro::test;

namespace {

struct Tab {
    TestEnvironment environment;
    BrowserTree tree = MakeTree(BrowserVersion::IE8);
    CHelperHolder helper;
    CComPtr<platform::browser::fake::CFakeBrowser> browser = UseBrowserWindow(*helper, tree.frame);
    Tab()
    {
        CreateStatusPane(*helper);
        int edges[] = {300, 400, 500, 600, -1};
        SendMessage(tree.statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
    }
};

void BM_SetPageState(benchmark::State& state)
{
    Tab tab;
    int i = 0;
    for (auto _ : state) tab.helper->SetPageState(++i % 2 ? OffersFound : ProductPage);
}
BENCHMARK(BM_SetPageState);

void BM_StatusBarLayout(benchmark::State& state)
{
    Tab tab;
    int i = 0;
    for (auto _ : state) {
        int edges[] = {300 + (++i % 50), 400, 500, 600, -1};
        SendMessage(tab.tree.statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
        UpdateWindowTree(tab.tree.statusBar);
    }
}
BENCHMARK(BM_StatusBarLayout);

void BM_RenderBrowserWindow(benchmark::State& state)
{
    Tab tab;
    for (auto _ : state) {
        InvalidateRect(tab.helper->m_hWndPane, nullptr, true);
        Bitmap b = RenderWindowTree(tab.tree.frame);
        benchmark::DoNotOptimize(b.pixels.data());
    }
}
BENCHMARK(BM_RenderBrowserWindow);

}  // namespace

BENCHMARK_MAIN();
