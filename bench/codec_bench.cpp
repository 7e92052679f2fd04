// Decoding one trace of 1000 big-endian IBM samples into floats: the project's
// codec against segyio's converter on the same bytes, and against a plain
// IEEE byte-swap decode as the floor of what any decoder must do.
#include "util2.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"
#include <segyio/segy.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <random>
#include <vector>

namespace {

const int kNs = 1000;

std::vector<unsigned char> ibmTrace()
{
    // The fixed seed makes every call return the same bytes, so the three benchmarks and
    // bitMismatches all decode an identical trace.
    std::mt19937 rng(7);
    std::normal_distribution<float> amp(0.0f, 1000.0f);
    std::vector<unsigned char> buf(kNs * 4);
    for (int i = 0; i < kNs; ++i) sibmf4(buf.data(), 4 * i + 1, amp(rng));
    return buf;
}

void decodeOurs(const unsigned char* in, float* out) { ibmf4_n(out, in, kNs, 1); }

void decodeSegyio(const unsigned char* in, float* out)
{
    // segy_to_native converts in place, so the raw bytes are first copied into out; that copy is
    // part of the timed work.
    std::memcpy(out, in, kNs * 4);
    segy_to_native(SEGY_IBM_FLOAT_4_BYTE, kNs, out);
}

void decodeIeee(const unsigned char* in, float* out) { ieee4_n(out, in, kNs, 1); }

template <void (*Decode)(const unsigned char*, float*)>
void BM_Decode(benchmark::State& state)
{
    const std::vector<unsigned char> in = ibmTrace();
    std::vector<float> out(kNs);
    for (auto _ : state) {
        Decode(in.data(), out.data());
        // These two calls keep the compiler from discarding a decode whose result is never read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counting samples as items makes the report show samples per second.
    state.SetItemsProcessed(state.iterations() * kNs);
}

// These names are the keys that main looks up in ns.
BENCHMARK(BM_Decode<decodeOurs>)->Name("ibm_ours");
BENCHMARK(BM_Decode<decodeSegyio>)->Name("ibm_segyio");
BENCHMARK(BM_Decode<decodeIeee>)->Name("ieee_swap");

// Collects the mean time per run of each benchmark to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Each benchmark name keeps its last mean wall time per iteration, in the benchmark's own
        // unit.
        for (const Run& r : runs) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

int bitMismatches()
{
    const std::vector<unsigned char> in = ibmTrace();
    std::vector<float> a(kNs), b(kNs);
    decodeOurs(in.data(), a.data());
    decodeSegyio(in.data(), b.data());
    int bad = 0;
    for (int i = 0; i < kNs; ++i)
        if (std::memcmp(&a[i], &b[i], 4) != 0) ++bad;
    return bad;
}

} // namespace

int main(int argc, char** argv)
{
    // This must run before Initialize, which removes the benchmark flags from argv.
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    // A filter can leave some benchmarks unrun, so ratios are printed only when all three have
    // times.
    if (rep.ns.count("ibm_ours") && rep.ns.count("ibm_segyio") && rep.ns.count("ieee_swap")) {
        std::printf("ratio ours/segyio: %.3f (aim <= 0.5)\n", rep.ns["ibm_ours"] / rep.ns["ibm_segyio"]);
        std::printf("ratio IBM/IEEE:    %.3f\n", rep.ns["ibm_ours"] / rep.ns["ieee_swap"]);
    }
    // The bit-for-bit check runs even when a filter skipped the benchmarks.
    std::printf("samples differing from segyio bit for bit: %d of %d\n", bitMismatches(), kNs);
    benchmark::Shutdown();
    return 0;
}
