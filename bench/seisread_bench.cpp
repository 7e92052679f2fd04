// Reading every trace of a big-endian IBM SEG-Y file of about 1 GiB
// (250,000 traces x 1000 samples) as floats: through SgyFile (trace views,
// no processing hook), through segyio's C API on the same file, and as a
// plain pread of the same bytes with no decoding, page cache warm. Also the
// time Open takes on that file and on smaller ones, and the peak memory.
#include "sgyfile.h"
#include "util2.h"

#include <benchmark/benchmark.h>
#include <segyio/segy.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kNs = 1000;
const int kTraceSize = 240 + 4 * kNs;

std::string exeDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    return p.substr(0, p.rfind('/'));
}

// Writes the file once; a file of the right size is reused.
std::string ensureFile(const std::string& name, long long nt)
{
    const std::string path = exeDir() + "/" + name;
    const long long size = 3600 + nt * kTraceSize;
    if (getfilesize64(path.c_str()) == size)
        return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    std::vector<unsigned char> head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    si2(head.data(), 3200 + 17, 4000, 1);
    si2(head.data(), 3200 + 21, kNs, 1);
    si2(head.data(), 3200 + 25, 1, 1);
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> tr(kTraceSize);
    for (long long i = 0; i < nt; ++i) {
        std::memset(tr.data(), 0, 240);
        si4(tr.data(), 1, int(i + 1), 1);
        si4(tr.data(), 21, int(i / 100), 1);
        for (int j = 0; j < kNs; ++j)
            sibmf4(tr.data(), 241 + 4 * j, float(std::sin(0.01 * j + 0.001 * double(i)) * 1000.0));
        std::fwrite(tr.data(), 1, tr.size(), f);
    }
    std::fclose(f);
    return path;
}

// A file of nt traces of which only the first is written: the rest is a hole
// (no disk space), enough for timing Open.
std::string ensureSparse(const std::string& name, long long nt)
{
    const std::string path = exeDir() + "/" + name;
    const long long size = 3600 + nt * kTraceSize;
    if (getfilesize64(path.c_str()) == size)
        return path;
    const std::string head = ensureFile(name, 1);
    if (head.empty() || ::truncate(path.c_str(), size) != 0)
        return std::string();
    return path;
}

const long long kBigTraces = 250000;
std::string bigPath;
std::string midPath;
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

void BM_SgyFile(benchmark::State& state)
{
    warm(bigPath);
    SgyFile f;
    f.name = bigPath;
    f.setActive(true);
    if (f.Nt() != kBigTraces) {
        state.SkipWithError("file did not open");
        return;
    }
    double sum = 0;
    for (auto _ : state) {
        f.cache.Reset();
        for (long long i = 0; i < kBigTraces; ++i) {
            Ttr t = f.Tt(i);
            sum += t.smp[kNs - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBigTraces * kTraceSize);
}

void BM_Segyio(benchmark::State& state)
{
    warm(bigPath);
    segy_file* fp = segy_open(bigPath.c_str(), "rb");
    if (!fp) {
        state.SkipWithError("segyio could not open the file");
        return;
    }
    char bin[SEGY_BINARY_HEADER_SIZE];
    segy_binheader(fp, bin);
    const int ns = segy_samples(bin);
    const long trace0 = segy_trace0(bin);
    const int trsize = segy_trsize(SEGY_IBM_FLOAT_4_BYTE, ns);
    std::vector<float> buf(size_t(ns), 0.0f);
    double sum = 0;
    for (auto _ : state) {
        for (long long i = 0; i < kBigTraces; ++i) {
            segy_readtrace(fp, int(i), buf.data(), trace0, trsize);
            segy_to_native(SEGY_IBM_FLOAT_4_BYTE, ns, buf.data());
            sum += buf[size_t(ns) - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    segy_close(fp);
    state.SetBytesProcessed(state.iterations() * kBigTraces * kTraceSize);
}

void BM_Pread(benchmark::State& state)
{
    warm(bigPath);
    const int fd = ::open(bigPath.c_str(), O_RDONLY);
    std::vector<unsigned char> buf(kTraceSize);
    long long sum = 0;
    for (auto _ : state) {
        for (long long i = 0; i < kBigTraces; ++i) {
            if (::pread(fd, buf.data(), kTraceSize, 3600 + i * kTraceSize) != kTraceSize)
                state.SkipWithError("short read");
            sum += buf[kTraceSize - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kBigTraces * kTraceSize);
}

void BM_Open(benchmark::State& state, const std::string* path)
{
    SgyFile f;
    f.name = *path;
    for (auto _ : state) {
        f.setActive(true);
        benchmark::DoNotOptimize(f.Nt());
        state.PauseTiming();
        f.setActive(false);
        state.ResumeTiming();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string n = r.benchmark_name();
            ns[n.substr(0, n.find('/'))] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bigPath = ensureFile("seisread_bench_big.sgy", kBigTraces);
    midPath = ensureFile("seisread_bench_mid.sgy", 5000);
    hugePath = ensureSparse("seisread_bench_sparse.sgy", 10000000);
    if (bigPath.empty() || midPath.empty()) {
        std::fprintf(stderr, "cannot write the benchmark files next to %s\n", exeDir().c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("read_sgyfile", BM_SgyFile)->Unit(benchmark::kMillisecond)->MinTime(3);
    benchmark::RegisterBenchmark("read_segyio", BM_Segyio)->Unit(benchmark::kMillisecond)->MinTime(3);
    benchmark::RegisterBenchmark("read_pread", BM_Pread)->Unit(benchmark::kMillisecond)->MinTime(3);
    benchmark::RegisterBenchmark("open_5000_traces", BM_Open, &midPath)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("open_250000_traces", BM_Open, &bigPath)->Unit(benchmark::kMicrosecond);
    if (!hugePath.empty())
        benchmark::RegisterBenchmark("open_10000000_traces", BM_Open, &hugePath)->Unit(benchmark::kMicrosecond);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto ratio = [&](const char* a, const char* b) {
        return rep.ns.count(a) && rep.ns.count(b) && rep.ns[b] > 0 ? rep.ns[a] / rep.ns[b] : NAN;
    };
    std::printf("ratio a/b SgyFile/segyio:     %.3f (aim <= 1.0)\n", ratio("read_sgyfile", "read_segyio"));
    std::printf("ratio a/c SgyFile/plain pread: %.3f (aim <= 1.5)\n", ratio("read_sgyfile", "read_pread"));
    // Up to 2048 traces the cache grows with the file; beyond, only its key
    // array does, and that is mapped, not written.
    std::printf("open time 10,000,000 / 250,000 traces: %.2f (aim about 1)\n",
                ratio("open_10000000_traces", "open_250000_traces"));
    std::printf("open time 250,000 / 5,000 traces:      %.2f\n", ratio("open_250000_traces", "open_5000_traces"));
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory: %.1f MiB\n", ru.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return 0;
}
