// Trace processing cost: the band-pass filter and AGC over 10,000 traces of
// 1,000 samples (4 ms, the default corners 10/20/500/1000 Hz, AGC window 250
// samples), each beside one plain pass over the same samples (a copy).
#include "furlib.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTraces = 10000;
constexpr int kSamples = 1000;
constexpr float kSi = 0.004f;
constexpr double kTotal = double(kTraces) * kSamples;

// Band-limited noise with a little DC, so that every stage has work to do.
const std::vector<float>& Section()
{
    static const std::vector<float> data = [] {
        std::vector<float> v(size_t(kTraces) * kSamples);
        std::mt19937 gen(42);
        std::normal_distribution<float> d(0.0f, 1.0f);
        for (int t = 0; t < kTraces; ++t) {
            float prev = 0;
            for (int i = 0; i < kSamples; ++i) {
                prev = 0.7f * prev + d(gen);
                v[size_t(t) * kSamples + i] = prev + 0.1f;
            }
        }
        return v;
    }();
    return data;
}

void BM_Copy(benchmark::State& state)
{
    const std::vector<float>& src = Section();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t)
            std::memcpy(dst.data() + size_t(t) * kSamples, src.data() + size_t(t) * kSamples, sizeof(float) * kSamples);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_BandPassFilter(benchmark::State& state)
{
    const std::vector<float>& src = Section();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t)
            BandPassFilter(const_cast<float*>(src.data()) + size_t(t) * kSamples, dst.data() + size_t(t) * kSamples, 10,
                           20, 500, 1000, kSi, kSamples);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

// AGC in place, over a working copy made once: the window normalises the
// level, so repeating it keeps the data of the same kind.
void BM_Agc(benchmark::State& state)
{
    const int win = int(state.range(0));
    std::vector<float> work = Section();
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t)
            Agc(work.data() + size_t(t) * kSamples, win, kSamples);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPassFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Agc)->Arg(10)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// Console output plus the time per sample of every run, kept for the ratios.
class Collect : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> nsPerSample;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                nsPerSample[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations) / kTotal * 1e9;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collect rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    auto& m = rep.nsPerSample;
    const double copy = m["BM_Copy"];
    std::printf("\n%-22s %12s %14s\n", "pass", "ns/sample", "x plain copy");
    for (const char* name : {"BM_Copy", "BM_BandPassFilter", "BM_Agc/10", "BM_Agc/250", "BM_Agc/1000"})
        if (m.count(name))
            std::printf("%-22s %12.3f %14.1f\n", name, m[name], copy > 0 ? m[name] / copy : 0.0);
    if (m.count("BM_Agc/10") && m.count("BM_Agc/1000") && m["BM_Agc/10"] > 0)
        std::printf("AGC window 1000 / window 10: %.3f (aim ~1: one running sum whatever the window)\n",
                    m["BM_Agc/1000"] / m["BM_Agc/10"]);
    return 0;
}
