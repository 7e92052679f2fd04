// Reading every trace of a big-endian IBM SEG-Y file of about 1 GiB
// (250,000 traces x 1000 samples), page cache warm, all in one run:
//   (a)  SgyFile trace views (Tt) over all traces, no processing hook;
//   (a2) SgyFile raw samples (Rs) over all traces;
//   (b)  segyio segy_readtrace + segy_to_native on the same file;
//   (c)  the floor: plain preads of the file in pieces of whole traces of
//        about 1 MiB, with the same IBM decode of every sample; (c0) the
//        same preads without decoding, the floor of a header scan;
//   (d)  SgyFile Rh of one field (CDP) over every trace;
//   (e)  segyio segy_traceheader + segy_get_field of the same field;
// and, for the read-ahead itself, (a), (d) with it turned off and Rh at
// random traces (a bisection's pattern) with it on and off. Before timing,
// one pass of each reader sums every sample (every value for the headers):
// the sums must be equal. Last, the time Open takes on files of 1,000 and
// 10,000,000 traces (the bigger one sparse) and the peak memory.
#include "sgyfile.h"
#include "util2.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"
#include "benchfiles.h"
#include <segyio/segy.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using vemlorbench::cdpOf;
const int kNs = vemlorbench::kFileNs;
const int kTraceSize = vemlorbench::kFileTraceSize;
const long long kBigTraces = 250000;
const int kRandomReads = 20000;

std::string exeDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    return p.substr(0, p.rfind('/'));
}

std::string ensureFile(const std::string& name, long long nt)
{
    return vemlorbench::ensureFile(exeDir() + "/" + name, nt);
}

std::string ensureSparse(const std::string& name, long long nt)
{
    return vemlorbench::ensureSparse(exeDir() + "/" + name, nt);
}

std::string bigPath;
std::string smallPath;
std::string hugePath;

// Reads the file once so that every variant runs on a warm page cache.
void warm(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

// Each reader visits every trace once. With a sum it adds every sample (or
// value) to it; the timed runs only keep one sample per trace alive.
inline void take(const float* s, double* all, double& one)
{
    if (all) {
        double t = 0;
        for (int j = 0; j < kNs; ++j)
            t += s[j];
        *all += t;
    }
    one += s[kNs - 1];
}

struct OpenFile {
    explicit OpenFile(bool readAhead)
    {
        f.name = bigPath;
        f.setReadAhead(readAhead);
        f.setActive(true);
    }
    bool ok() { return f.Nt() == kBigTraces; }
    SgyFile f;
};

double readTt(SgyFile& f, double* all)
{
    double one = 0;
    f.cache.Reset();
    for (long long i = 0; i < kBigTraces; ++i)
        take(f.Tt(i).smp, all, one);
    return one;
}

double readRs(SgyFile& f, double* all)
{
    double one = 0;
    for (long long i = 0; i < kBigTraces; ++i)
        take(f.Rs(i), all, one);
    return one;
}

double readRh(SgyFile& f, int idx, double* all)
{
    double sum = 0;
    for (long long i = 0; i < kBigTraces; ++i)
        sum += f.Rh(i, idx);
    if (all)
        *all = sum;
    return sum;
}

struct Segyio {
    Segyio()
    {
        fp = segy_open(bigPath.c_str(), "rb");
        if (!fp)
            return;
        char bin[SEGY_BINARY_HEADER_SIZE];
        segy_binheader(fp, bin);
        ns = segy_samples(bin);
        trace0 = segy_trace0(bin);
        trsize = segy_trsize(SEGY_IBM_FLOAT_4_BYTE, ns);
        buf.assign(size_t(ns), 0.0f);
    }
    ~Segyio()
    {
        if (fp)
            segy_close(fp);
    }
    double traces(double* all)
    {
        double one = 0;
        for (long long i = 0; i < kBigTraces; ++i) {
            segy_readtrace(fp, int(i), buf.data(), trace0, trsize);
            segy_to_native(SEGY_IBM_FLOAT_4_BYTE, ns, buf.data());
            take(buf.data(), all, one);
        }
        return one;
    }
    double field(double* all)
    {
        double sum = 0;
        char h[SEGY_TRACE_HEADER_SIZE];
        for (long long i = 0; i < kBigTraces; ++i) {
            int32_t v = 0;
            segy_traceheader(fp, int(i), h, trace0, trsize);
            segy_get_field(h, SEGY_TR_ENSEMBLE, &v);
            sum += v;
        }
        if (all)
            *all = sum;
        return sum;
    }
    segy_file* fp = nullptr;
    int ns = 0;
    long trace0 = 0;
    int trsize = 0;
    std::vector<float> buf;
};

// The floor: the same bytes in pieces of whole traces (about 1 MiB), each
// trace decoded as the file classes decode IBM samples.
double readFloor(double* all)
{
    const int fd = ::open(bigPath.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    const long long per = (1 << 20) / kTraceSize;
    std::vector<unsigned char> piece(size_t(per * kTraceSize));
    std::vector<float> smp(kNs);
    double one = 0;
    for (long long i = 0; i < kBigTraces; i += per) {
        const long long n = std::min(per, kBigTraces - i);
        if (::pread(fd, piece.data(), size_t(n * kTraceSize), 3600 + i * kTraceSize) != n * kTraceSize)
            break;
        for (long long k = 0; k < n; ++k) {
            ibmf4_n(smp.data(), piece.data() + k * kTraceSize + 240, kNs, 1);
            take(smp.data(), all, one);
        }
    }
    ::close(fd);
    return one;
}

// The bytes alone, no decode: the least a header scan that must move them
// can take.
double readBytes()
{
    const int fd = ::open(bigPath.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::vector<unsigned char> piece(1 << 20);
    const long long end = 3600 + kBigTraces * kTraceSize;
    double one = 0;
    for (long long off = 3600; off < end; off += (long long)piece.size()) {
        const long long n = std::min<long long>((long long)piece.size(), end - off);
        if (::pread(fd, piece.data(), size_t(n), off) != n)
            break;
        one += piece[0];
    }
    ::close(fd);
    return one;
}

std::vector<long long> randomTraces()
{
    std::mt19937_64 rng(20);
    std::uniform_int_distribution<long long> d(0, kBigTraces - 1);
    std::vector<long long> v(kRandomReads);
    for (long long& i : v)
        i = d(rng);
    return v;
}

int cdpIdx(SgyFile& f) { return f.ThIdx(QStringLiteral("CDP")); }

// One pass of a reader over the file per iteration; items are the traces
// read in a pass.
template <class Pass>
void timePasses(benchmark::State& state, long long items, Pass pass)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(pass());
    state.SetItemsProcessed(state.iterations() * items);
}

enum class Reader { Tt, Rs, Rh, RhRandom };

void BM_File(benchmark::State& state, Reader r, bool readAhead)
{
    OpenFile o(readAhead);
    if (!o.ok())
        return state.SkipWithError("file did not open");
    const int idx = cdpIdx(o.f);
    const std::vector<long long> at = randomTraces();
    switch (r) {
    case Reader::Tt: return timePasses(state, kBigTraces, [&] { return readTt(o.f, nullptr); });
    case Reader::Rs: return timePasses(state, kBigTraces, [&] { return readRs(o.f, nullptr); });
    case Reader::Rh: return timePasses(state, kBigTraces, [&] { return readRh(o.f, idx, nullptr); });
    case Reader::RhRandom:
        return timePasses(state, kRandomReads, [&] {
            double sum = 0;
            for (long long i : at)
                sum += o.f.Rh(i, idx);
            return sum;
        });
    }
}

void BM_Segyio(benchmark::State& state, bool traces)
{
    Segyio s;
    if (!s.fp)
        return state.SkipWithError("segyio could not open the file");
    timePasses(state, kBigTraces, [&] { return traces ? s.traces(nullptr) : s.field(nullptr); });
}

void BM_Floor(benchmark::State& state, bool decode)
{
    timePasses(state, kBigTraces, [&] { return decode ? readFloor(nullptr) : readBytes(); });
}

// Open alone (Close is not timed).
void BM_Open(benchmark::State& state, const std::string* path)
{
    SgyFile f;
    f.name = *path;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.setActive(true);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(f.Nt());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        f.setActive(false);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> ns, cpu;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string n = r.benchmark_name();
            ns[n.substr(0, n.find('/'))] = r.GetAdjustedRealTime();
            cpu[n.substr(0, n.find('/'))] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The check pass: every reader once, summing everything it read.
bool sumsAgree()
{
    double a = 0, a2 = 0, b = 0, c = 0, d = 0, e = 0;
    {
        OpenFile o(true);
        if (!o.ok())
            return false;
        readTt(o.f, &a);
        readRs(o.f, &a2);
        readRh(o.f, cdpIdx(o.f), &d);
    }
    double aOff = 0, dOff = 0;
    {
        OpenFile o(false);
        readTt(o.f, &aOff);
        readRh(o.f, cdpIdx(o.f), &dOff);
    }
    {
        Segyio s;
        if (!s.fp)
            return false;
        s.traces(&b);
        s.field(&e);
    }
    readFloor(&c);
    double want = 0;
    for (long long i = 0; i < kBigTraces; ++i)
        want += cdpOf(i);
    std::printf("sum of samples: (a) %.17g (a2) %.17g (b) %.17g (c) %.17g (a, read-ahead off) %.17g\n", a, a2, b,
                c, aOff);
    std::printf("sum of CDP:     (d) %.17g (e) %.17g (d, read-ahead off) %.17g (written) %.17g\n", d, e, dOff, want);
    const bool same = a == a2 && a == b && a == c && a == aOff && d == e && d == dOff && d == want;
    std::printf("%s\n", same ? "sums equal" : "SUMS DIFFER");
    return same;
}

void line(const char* what, double v, const char* aim, bool met)
{
    std::printf("%-44s %8.3f  aim %-10s %s\n", what, v, aim, met ? "met" : "MISSED");
}

// Every ratio of the run, from the times of each benchmark (milliseconds,
// microseconds for the random reads and the opens).
void summary(const std::map<std::string, double>& times)
{
    auto t = [&](const char* n) { return times.count(n) ? times.at(n) : NAN; };
    const double a = t("a_Tt"), a2 = t("a2_Rs"), b = t("b_segyio_readtrace"), c = t("c_floor_pread_1MiB_decode");
    const double d = t("d_Rh"), e = t("e_segyio_traceheader");
    const double dRate = kBigTraces / (d * 1e-3);
    line("(a) Tt / (c) floor", a / c, "<= 1.5", a / c <= 1.5);
    line("(a2) Rs / (c) floor", a2 / c, "<= 1.5", a2 / c <= 1.5);
    line("(b) segyio / (a) Tt", b / a, ">= 3", b / a >= 3);
    line("(b) segyio / (a2) Rs", b / a2, ">= 3", b / a2 >= 3);
    line("(d) Rh, million traces/s", dRate / 1e6, ">= 2", dRate >= 2e6);
    line("(e) segyio / (d) Rh", e / d, ">= 4", e / d >= 4);
    const double c0 = t("c0_pread_1MiB_no_decode");
    std::printf("%-44s %8.3f  (the bytes alone: %.2f million traces/s)\n", "(d) Rh / (c0) pread without decode", d / c0,
                kBigTraces / (c0 * 1e-3) / 1e6);
    line("(a) without / with read-ahead", t("a_Tt_no_readahead") / a, "> 1", t("a_Tt_no_readahead") > a);
    line("(d) without / with read-ahead", t("d_Rh_no_readahead") / d, "> 1", t("d_Rh_no_readahead") > d);
    const double fr = t("f_Rh_random") / t("f_Rh_random_no_readahead");
    line("(f) random Rh, with / without read-ahead", fr, "<= 1.05", fr <= 1.05);
    const double o1 = t("open_1000_traces"), o2 = t("open_10000000_traces");
    std::printf("open: %.1f us at 1,000 traces, %.1f us at 10,000,000 traces\n", o1, o2);
    line("open 10,000,000 / 1,000 traces", o2 / o1, "<= 1.5", o2 / o1 <= 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    bigPath = ensureFile("seisread_bench_1g.sgy", kBigTraces);
    smallPath = ensureFile("seisread_bench_1000.sgy", 1000);
    hugePath = ensureSparse("seisread_bench_sparse.sgy", 10000000);
    if (bigPath.empty() || smallPath.empty() || hugePath.empty()) {
        std::fprintf(stderr, "cannot write the benchmark files next to %s\n", exeDir().c_str());
        return 1;
    }
    warm(bigPath);
    const bool same = sumsAgree();

    auto reg = [](const char* name, auto fn, auto... args) {
        return benchmark::RegisterBenchmark(name, fn, args...)->Unit(benchmark::kMillisecond)->MinTime(2);
    };
    reg("a_Tt", BM_File, Reader::Tt, true);
    reg("a2_Rs", BM_File, Reader::Rs, true);
    reg("b_segyio_readtrace", BM_Segyio, true);
    reg("c_floor_pread_1MiB_decode", BM_Floor, true);
    reg("c0_pread_1MiB_no_decode", BM_Floor, false);
    reg("d_Rh", BM_File, Reader::Rh, true);
    reg("e_segyio_traceheader", BM_Segyio, false);
    reg("a_Tt_no_readahead", BM_File, Reader::Tt, false);
    reg("d_Rh_no_readahead", BM_File, Reader::Rh, false);
    reg("f_Rh_random", BM_File, Reader::RhRandom, true)->Unit(benchmark::kMicrosecond);
    reg("f_Rh_random_no_readahead", BM_File, Reader::RhRandom, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("open_1000_traces", BM_Open, &smallPath)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("open_10000000_traces", BM_Open, &hugePath)->UseManualTime()->Unit(benchmark::kMicrosecond);
    RatioReporter rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::printf("\nOn wall-clock time:\n");
    summary(rep.ns);
    // On a shared machine the wall clock counts the waits for a core too.
    std::printf("\nThe same on CPU time:\n");
    summary(rep.cpu);
    std::printf("\n");
    line("sums of (a), (a2), (b), (c) and of (d), (e)", same ? 1.0 : 0.0, "equal", same);
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory: %.1f MiB\n", ru.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return same ? 0 : 1;
}
