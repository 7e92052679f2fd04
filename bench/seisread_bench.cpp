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
// the sums must be equal. Then the time Open takes on files of 1,000 and
// 10,000,000 traces (the bigger one sparse) and the peak memory.
//
// Last, every sample code in both byte orders, on a file of about 64 MiB
// each (the 1 GiB file for big-endian IBM): Tt over all traces against its
// floor, preads of about 1 MiB plus the best decode loop of the code; and
// the decode alone of about 1 MiB of traces against a plain loop of the
// code built for AVX2. The two sides of a ratio run by turns and the least
// time of each counts. Both sides sum every sample first; the sums must be
// equal. For what Tt spends beyond its floor, the floor decoding into as
// many records as a trace cache holds is printed against the floor too.
#include "sgyfile.h"
#include "util2.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"
#include "benchfiles.h"
#include <segyio/segy.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

using vemlorbench::exeDir;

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

double readTt(SgyFile& f, double* all, long long nt = kBigTraces)
{
    double one = 0;
    f.cache.Reset();
    for (long long i = 0; i < nt; ++i)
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
// trace decoded by the file's code, as the file classes decode it. With
// records, each trace is decoded into the next of that many records of a
// trace cache's size (header and floats) instead of one buffer, to tell what
// writing into the cache's memory costs.
double readFloorOf(const std::string& path, long long nt, int code, int flag, double* all, int records = 0)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    const int traceSize = vemlorbench::traceSizeOf(code);
    const long long per = (1 << 20) / traceSize;
    std::vector<unsigned char> piece(size_t(per * traceSize));
    const size_t recFloats = 60 + size_t(kNs);
    std::vector<float> smp(recFloats * size_t(std::max(records, 1)));
    double one = 0;
    long long next = 0;
    for (long long i = 0; i < nt; i += per) {
        const long long n = std::min(per, nt - i);
        if (::pread(fd, piece.data(), size_t(n * traceSize), 3600 + i * traceSize) != n * traceSize)
            break;
        for (long long k = 0; k < n; ++k) {
            float* rec = smp.data() + (records ? recFloats * size_t(next++ % records) : 0);
            const unsigned char* trace = piece.data() + k * traceSize;
            if (records)
                std::memcpy(rec, trace, 240);
            segy_samples_n(code, rec + 60, trace + 240, kNs, flag);
            take(rec + 60, all, one);
        }
    }
    ::close(fd);
    return one;
}

double readFloor(double* all) { return readFloorOf(bigPath, kBigTraces, 1, 1, all); }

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

// ---- every sample code ----------------------------------------------------

const long long kCodeFileBytes = 64LL << 20;

struct CodeFile {
    int code = 0, flag = 0;
    std::string path;
    long long nt = 0;
    std::string tag() const { return "c" + std::to_string(code) + (flag ? "_be" : "_le"); }
};
std::vector<CodeFile> codeFiles;

// The plain decoding of one sample of a code, as anyone would write it.
template <int Code, bool Swap>
inline float plainSample(const unsigned char* p)
{
    using namespace util2_detail;
    auto load24 = [](const unsigned char* q) {
        return Swap ? uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]
                    : uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    };
    if constexpr (Code == 1) return ibmword2ieee(load32(p, Swap));
    if constexpr (Code == 2) return float(int32_t(load32(p, Swap)));
    if constexpr (Code == 3) return float(int16_t(load16(p, Swap)));
    if constexpr (Code == 4) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if constexpr (Code == 5) {
        const uint32_t w = load32(p, Swap);
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
    if constexpr (Code == 6) {
        const uint64_t w = load64(p, Swap);
        double v;
        std::memcpy(&v, &w, 8);
        if (v > FLT_MAX && !std::isinf(v))
            return FLT_MAX;
        if (v < -FLT_MAX && !std::isinf(v))
            return -FLT_MAX;
        return float(v);
    }
    if constexpr (Code == 7) return float(int32_t(load24(p) << 8) >> 8);
    if constexpr (Code == 8) return float(int8_t(p[0]));
    if constexpr (Code == 9) return float(int64_t(load64(p, Swap)));
    if constexpr (Code == 10) return float(load32(p, Swap));
    if constexpr (Code == 11) return float(load16(p, Swap));
    if constexpr (Code == 12) return float(load64(p, Swap));
    if constexpr (Code == 15) return float(load24(p));
    if constexpr (Code == 16) return float(p[0]);
    return 0.0f;
}

#if defined(__x86_64__)
#define VEMLOR_BENCH_AVX2 __attribute__((target("avx2")))
#else
#define VEMLOR_BENCH_AVX2
#endif

// The plain loop of a code, built for AVX2: the reference of the decode alone.
template <int Code, bool Swap>
VEMLOR_BENCH_AVX2 void avx2Loop(float* out, const unsigned char* in, int n)
{
    constexpr int size = Code == 3 || Code == 11              ? 2
                         : Code == 6 || Code == 9 || Code == 12 ? 8
                         : Code == 7 || Code == 15              ? 3
                         : Code == 8 || Code == 16              ? 1
                                                                : 4;
    for (int i = 0; i < n; ++i)
        out[i] = plainSample<Code, Swap>(in + size * i);
}

using Loop = void (*)(float*, const unsigned char*, int);

Loop avx2LoopOf(int code, int flag)
{
#define VEMLOR_LOOP_CASE(C)                                                                                 \
    case C: return flag ? avx2Loop<C, true> : avx2Loop<C, false>;
    switch (code) {
        VEMLOR_LOOP_CASE(1)
        VEMLOR_LOOP_CASE(2)
        VEMLOR_LOOP_CASE(3)
        VEMLOR_LOOP_CASE(4)
        VEMLOR_LOOP_CASE(5)
        VEMLOR_LOOP_CASE(6)
        VEMLOR_LOOP_CASE(7)
        VEMLOR_LOOP_CASE(8)
        VEMLOR_LOOP_CASE(9)
        VEMLOR_LOOP_CASE(10)
        VEMLOR_LOOP_CASE(11)
        VEMLOR_LOOP_CASE(12)
        VEMLOR_LOOP_CASE(15)
        VEMLOR_LOOP_CASE(16)
    default: return nullptr;
    }
#undef VEMLOR_LOOP_CASE
}

bool haveAvx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The first traces of a file, about 1 MiB of them, as one piece. Each
// trace is decoded to a place 2 KiB (modulo 4 KiB) from its bytes, so that
// no loop's stores seem to alias its next loads (which would make the
// timing hang on where the buffers happened to lie).
struct Piece {
    explicit Piece(const CodeFile& c) : traceSize(vemlorbench::traceSizeOf(c.code))
    {
        traces = std::min<long long>((1 << 20) / traceSize, c.nt);
        bytes = static_cast<unsigned char*>(std::aligned_alloc(4096, size_t(traces * traceSize + 4095) / 4096 * 4096));
        out = static_cast<float*>(std::aligned_alloc(4096, 3 * 4096 + 4 * size_t(kNs)));
        const int fd = ::open(c.path.c_str(), O_RDONLY);
        if (!bytes || !out || fd < 0 || ::pread(fd, bytes, size_t(traces * traceSize), 3600) != traces * traceSize)
            traces = 0;
        if (fd >= 0)
            ::close(fd);
    }
    ~Piece()
    {
        std::free(bytes);
        std::free(out);
    }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    // Every trace of the piece decoded by loop (the file's decoders when null).
    double decode(const CodeFile& c, Loop loop, double* all)
    {
        double one = 0;
        for (long long k = 0; k < traces; ++k) {
            const long long at = k * traceSize + 240;
            const unsigned char* in = bytes + at;
            float* smp = out + ((at + 2048) & 4095) / 4;
            if (loop)
                loop(smp, in, kNs);
            else
                segy_samples_n(c.code, smp, in, kNs, c.flag);
            take(smp, all, one);
        }
        return one;
    }
    int traceSize;
    long long traces = 0;
    unsigned char* bytes = nullptr;
    float* out = nullptr;
};

// A pair of sides of one ratio, timed by turns in every iteration: the
// least wall-clock and thread CPU time of each side, so that what other
// processes take from the machine in between falls on both alike.
struct PairTimes {
    double wall[2] = {INFINITY, INFINITY}, cpu[2] = {INFINITY, INFINITY};
};
std::map<std::string, PairTimes> pairTimes;

double threadCpu()
{
    struct timespec t;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <class A, class B>
void timePair(benchmark::State& state, const std::string& key, long long items, A sideA, B sideB)
{
    PairTimes& p = pairTimes[key];
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const double c0 = threadCpu();
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(side == 0 ? sideA() : sideB());
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = threadCpu();
            p.wall[side] = std::min(p.wall[side], std::chrono::duration<double>(t1 - t0).count());
            p.cpu[side] = std::min(p.cpu[side], c1 - c0);
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["ratio"] = p.wall[0] / p.wall[1];
    state.counters["least_us"] = p.wall[0] * 1e6;
    state.counters["other_us"] = p.wall[1] * 1e6;
}

enum class CodePair { TtFloor, DecodeAvx2, RecordsFloor };

// As many records as the file classes' trace cache has at most.
const int kCacheRecords = 2048;

void BM_Code(benchmark::State& state, const CodeFile* c, CodePair r)
{
    const std::string key =
        (r == CodePair::TtFloor ? "tt_" : r == CodePair::RecordsFloor ? "records_" : "decode_") + c->tag();
    if (r == CodePair::RecordsFloor) {
        const int recs = int(std::min<long long>(c->nt, kCacheRecords));
        return timePair(
            state, key, c->nt, [&] { return readFloorOf(c->path, c->nt, c->code, c->flag, nullptr, recs); },
            [&] { return readFloorOf(c->path, c->nt, c->code, c->flag, nullptr); });
    }
    if (r == CodePair::TtFloor) {
        SgyFile f;
        f.name = c->path;
        f.setActive(true);
        if (f.Nt() != c->nt)
            return state.SkipWithError("file did not open");
        return timePair(
            state, key, c->nt, [&] { return readTt(f, nullptr, c->nt); },
            [&] { return readFloorOf(c->path, c->nt, c->code, c->flag, nullptr); });
    }
    Piece p(*c);
    const Loop loop = avx2LoopOf(c->code, c->flag);
    if (!p.traces || !loop)
        return state.SkipWithError("no piece to decode");
    timePair(
        state, key, p.traces, [&] { return p.decode(*c, nullptr, nullptr); },
        [&] { return p.decode(*c, loop, nullptr); });
}

// The sums of every code's two pairs of sides: Tt and its floor, the
// decode and the AVX2 loop.
bool codeSumsAgree()
{
    bool same = true;
    for (const CodeFile& c : codeFiles) {
        double tt = 0, floor = 0, dec = 0, ref = 0;
        {
            SgyFile f;
            f.name = c.path;
            f.setActive(true);
            if (f.Nt() != c.nt) {
                std::printf("%s: did not open\n", c.tag().c_str());
                same = false;
                continue;
            }
            readTt(f, &tt, c.nt);
        }
        readFloorOf(c.path, c.nt, c.code, c.flag, &floor);
        Piece p(c);
        p.decode(c, nullptr, &dec);
        if (haveAvx2())
            p.decode(c, avx2LoopOf(c.code, c.flag), &ref);
        const bool ok = tt == floor && dec == (haveAvx2() ? ref : dec) && p.traces > 0;
        if (!ok)
            std::printf("%s: SUMS DIFFER: Tt %.17g floor %.17g decode %.17g AVX2 loop %.17g\n", c.tag().c_str(), tt,
                        floor, dec, ref);
        same = same && ok;
    }
    std::printf("sums of every code's Tt and floor, decode and AVX2 loop: %s\n", same ? "equal" : "DIFFER");
    return same;
}

void registerCodes()
{
    for (const CodeFile& c : codeFiles) {
        benchmark::RegisterBenchmark(("code_tt_vs_floor_" + c.tag()).c_str(), BM_Code, &c, CodePair::TtFloor)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(("code_records_vs_floor_" + c.tag()).c_str(), BM_Code, &c,
                                     CodePair::RecordsFloor)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        if (haveAvx2())
            benchmark::RegisterBenchmark(("code_decode_vs_avx2_" + c.tag()).c_str(), BM_Code, &c,
                                         CodePair::DecodeAvx2)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.3);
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

// Every code's two ratios, from the least times of each side.
bool codeSummary(bool cpu)
{
    std::printf("%-7s %9s %-7s %9s %9s %12s %-7s %14s  (decoders: %s forms)\n", "code", "Tt/floor", "aim 1.3",
                "Tt ms", "floor ms", "decode/AVX2", "aim 1.3", "records/floor",
                segysamples::formsName(segysamples::forms()));
    bool all = true;
    for (const CodeFile& c : codeFiles) {
        const std::string k = c.tag();
        auto ratio = [&](const std::string& key, double& a) -> double {
            if (!pairTimes.count(key))
                return NAN;
            const PairTimes& p = pairTimes.at(key);
            a = cpu ? p.cpu[0] : p.wall[0];
            return a / (cpu ? p.cpu[1] : p.wall[1]);
        };
        double tt = NAN, dec = NAN, recs = NAN;
        const double rt = ratio("tt_" + k, tt), rd = ratio("decode_" + k, dec), rr = ratio("records_" + k, recs);
        const bool ttMet = rt <= 1.3, decMet = rd <= 1.3;
        all = all && ttMet && decMet;
        std::printf("%-7s %9.3f %-7s %9.2f %9.2f %12.3f %-7s %14.3f\n", k.c_str(), rt, ttMet ? "met" : "MISSED",
                    tt * 1e3, tt / rt * 1e3, rd, decMet ? "met" : "MISSED", rr);
    }
    return all;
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
    for (int code = 1; code <= segy_sample_max_code(); ++code) {
        if (segy_sample_bytes(code) == 0)
            continue;
        for (int flag : {1, 0}) {
            CodeFile c;
            c.code = code;
            c.flag = flag;
            if (code == 1 && flag == 1) {
                c.path = bigPath;
                c.nt = kBigTraces;
            } else {
                c.nt = kCodeFileBytes / vemlorbench::traceSizeOf(code);
                c.path = vemlorbench::ensureCodeFile(exeDir() + "/seisread_bench_" + c.tag() + ".sgy", c.nt, code,
                                                      flag);
            }
            if (c.path.empty()) {
                std::fprintf(stderr, "cannot write the benchmark files next to %s\n", exeDir().c_str());
                return 1;
            }
            codeFiles.push_back(c);
        }
    }
    warm(bigPath);
    for (const CodeFile& c : codeFiles)
        warm(c.path);
    const bool same = sumsAgree();
    const bool codesSame = codeSumsAgree();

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
    registerCodes();
    RatioReporter rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::printf("\nOn wall-clock time:\n");
    summary(rep.ns);
    // On a shared machine the wall clock counts the waits for a core too.
    std::printf("\nThe same on CPU time:\n");
    summary(rep.cpu);
    std::printf("\nEvery sample code, on wall-clock time (least of each side):\n");
    codeSummary(false);
    std::printf("\nThe same on thread CPU time:\n");
    codeSummary(true);
    std::printf("\n");
    line("sums of (a), (a2), (b), (c) and of (d), (e)", same ? 1.0 : 0.0, "equal", same);
    line("sums of every code's two pairs of sides", codesSame ? 1.0 : 0.0, "equal", codesSame);
    struct rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory: %.1f MiB\n", ru.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return same && codesSame ? 0 : 1;
}
