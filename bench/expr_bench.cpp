// A parsed trace-header expression evaluated over a million generated
// 240-byte headers, against reading the same two fields with iFmt directly:
// the ratio is the expression engine's overhead.
#include "seistrexpr.h"
#include "util2.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Stride between consecutive headers in the buffer from headers(); both sums step through it the
// same way.
const int kHdrLen = 240;
const int kTraces = 1000000;

// Built once, on the first call, as a function-local static: 240,000,000 bytes from an mt19937
// seeded with 11. Every run and both sums therefore read identical headers.
const std::vector<unsigned char>& headers()
{
    static const std::vector<unsigned char> all = [] {
        std::vector<unsigned char> h(static_cast<size_t>(kHdrLen) * kTraces);
        std::mt19937 rng(11);
        for (unsigned char& b : h)
            b = static_cast<unsigned char>(rng());
        return h;
    }();
    return all;
}

double sumExpression()
{
    const std::vector<unsigned char>& h = headers();
    // Parsed once per call, outside the loop, so the loop times evaluation only; it reads the same
    // two fields with the same arithmetic as sumDirect.
    SeisTrExpr e("H(21,4)*2 + H(9,4)/3");
    double sum = 0;
    for (int i = 0; i < kTraces; ++i) {
        e.setHdr(h.data() + static_cast<size_t>(i) * kHdrLen, kHdrLen, 1, i + 1, kTraces);
        sum += e.Evaluate();
    }
    // An evaluation error turns the sum into -1, so main's equality check reports it as a
    // disagreement.
    return e.Error() ? -1 : sum;
}

double sumDirect()
{
    const std::vector<unsigned char>& h = headers();
    double sum = 0;
    for (int i = 0; i < kTraces; ++i) {
        const unsigned char* p = h.data() + static_cast<size_t>(i) * kHdrLen;
        sum += iFmt(4, p, 21, 1) * 2 + iFmt(4, p, 9, 1) / 3;
    }
    return sum;
}

// Parameterised on the sum function so both benchmarks share one body and differ only in how the
// fields are read.
template <double (*Sum)()>
void BM_Headers(benchmark::State& state)
{
    // Forces the header buffer to be generated before timing starts, so the first iteration does
    // not pay for it.
    headers();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sum());
    // Each iteration covers kTraces headers, so items per second equals headers per second.
    state.SetItemsProcessed(state.iterations() * kTraces);
}

BENCHMARK(BM_Headers<sumExpression>)->Name("expr_eval")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Headers<sumDirect>)->Name("ifmt_direct")->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    // Keyed by benchmark name; adjusted times are in each benchmark's unit, milliseconds here.
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Taken before benchmark::Initialize, which removes the library's own flags from argv.
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    // Either benchmark may be filtered out; the rates need both. Example: 50 ms per run gives 1e6
    // / 0.05 = 2e7 per second.
    if (rep.ns.count("expr_eval") && rep.ns.count("ifmt_direct")) {
        // Adjusted times are in milliseconds per million headers.
        std::printf("expression: %.3g evaluations/s; direct iFmt: %.3g headers/s\n",
                    kTraces / (rep.ns["expr_eval"] * 1e-3), kTraces / (rep.ns["ifmt_direct"] * 1e-3));
        std::printf("ratio expression/direct: %.2f (aim under 10)\n", rep.ns["expr_eval"] / rep.ns["ifmt_direct"]);
    }
    // Recomputed outside timing, because the benchmark loop discards its sums; exact equality is
    // required.
    const double a = sumExpression();
    const double b = sumDirect();
    std::printf("sums agree: %s (%.17g vs %.17g)\n", a == b ? "yes" : "NO", a, b);
    benchmark::Shutdown();
    return 0;
}
