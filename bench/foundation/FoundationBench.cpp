// What the foundation costs its callers: a log call while the log is off (the delivered
// state), one at level 2, and the settings accessors (one registry open, query or set, close).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/Settings.h"

namespace {

// Runs its setup once, on the first call, and hands back the same folder afterwards. The first
// call also points VANTRO_REGISTRY into that folder, so it has to come before a benchmark touches
// the settings.
std::filesystem::path Scratch() {
  static const std::filesystem::path dir = [] {
    // mkdtemp replaces the six X characters in place, hence a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantro-bench-XXXXXX").string();
    ::mkdtemp(tmpl.data());
    ::setenv("VANTRO_REGISTRY", (std::filesystem::path(tmpl) / "registry").c_str(), 1);
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void LogOff(benchmark::State& state) {
  vantro::DiagnosticLog::Instance().SetLevel(0);
  int n = 0;
  for (auto _ : state) VANTRO_LOG_INFO(L"CheckPage>> retrieved offers amount: %d", ++n);
}
BENCHMARK(LogOff);

void LogLevelTwo(benchmark::State& state) {
  auto& log = vantro::DiagnosticLog::Instance();
  log.SetPath((Scratch() / "bench.log").wstring());
  log.SetDebugOutput([](const std::wstring&) {});
  log.SetLevel(2);
  int n = 0;
  for (auto _ : state) VANTRO_LOG_INFO(L"CheckPage>> retrieved offers amount: %d", ++n);
  // The log object is shared by the whole process, so the level goes back to 0 before the file is
  // removed.
  log.SetLevel(0);
  std::filesystem::remove(Scratch() / "bench.log");
}
BENCHMARK(LogLevelTwo);

void SettingsRead(benchmark::State& state) {
  // Called for its side effect on the environment; the returned path is not needed.
  Scratch();
  vantro::SetPartnerId(L"bench-partner");
  for (auto _ : state) benchmark::DoNotOptimize(vantro::GetToastMethod() + vantro::GetPartnerId().size());
}
BENCHMARK(SettingsRead);

void SettingsWrite(benchmark::State& state) {
  Scratch();
  std::uint32_t t = 0;
  // Counting up gives each write a value different from the one before.
  for (auto _ : state) vantro::SetLastUpdate(++t);
}
BENCHMARK(SettingsWrite);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // If a filter skipped the benchmarks that use the folder, this call creates it and removes it
  // again; the error code keeps a failed removal from throwing.
  std::filesystem::remove_all(Scratch(), ec);
  return 0;
}
