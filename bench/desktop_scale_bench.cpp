// Reading Xft.dpi from X resources of a few sizes, up to a 10 MB database of
// 110,000 entries with names of their own (what a broken session can leave
// in RESOURCE_MANAGER). The scan is linear and reads 1 MiB at most.
#include "ui/sdl/desktop_scale.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string resources(int entries)
{
    std::string text;
    for (int i = 0; i < entries; ++i)
        text += "a" + std::to_string(i) + ".b" + std::to_string(i) + ".c" + std::to_string(i) + ":\t"
            + std::string(50, 'x') + "\n";
    text += "Xft.dpi:\t192\n";
    return text;
}

void XftScale(benchmark::State& state)
{
    const std::string text = resources(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::sdl::xft_scale(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::min(text.size(), ui::sdl::kMaxResourceBytes)));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(XftScale)->Arg(100)->Arg(10'000)->Arg(110'000)->Unit(benchmark::kMillisecond);

}
