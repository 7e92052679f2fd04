// Long traces: a big-endian IBM SEG-Y file of 1,000 traces of 65,535 samples
// (about 262 MB), page cache warm, each case on the file just opened, so
// that its trace cache starts empty as after a user's open:
//   long_Tt:    trace views (Tt) over every trace, no processing hook;
//   long_Rs:    raw samples (Rs) over the same traces;
//   long_frame: the first frame of the section fitted to 1000 x 700 pixels,
//               grey density with wiggles, as the section paints it;
//   long_floor: preads of the file in pieces of whole traces of about 1 MiB,
//               each trace decoded as the file classes decode IBM samples.
// Aims: Tt within 3 times Rs, the first frame within 3 times the floor.
// Before the timing, one pass of each sums every sample it read (the frame:
// every sample its cache then holds, which must be every trace): the sums
// must be equal. The ratios are printed when the run ends. The timed cases
// open file after file, as a user does, so that each cache fills the memory
// the one before kept; the run's very first Tt pass and frame, on fresh
// pages, are printed by the check.
//
// Registered here and run by bench_seisread's main with its other cases.
#include "benchfiles.h"
#include "gfx.h"
#include "gfxobjseissect.h"
#include "gfxsrcfile.h"
#include "sgyfile.h"
#include "util2.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kNs = 65535;
const int kNt = 1000;
const int kTraceSize = 240 + 4 * kNs;
const int kW = 1000, kH = 700;

using vemlorbench::exeDir;

// The file, written once and kept for later runs; "" when it cannot be.
const std::string& longFile()
{
    static const std::string path = [] {
        const std::string p = exeDir() + "/seisread_bench_long.sgy";
        if (getfilesize64(p.c_str()) == 3600LL + (long long)kNt * kTraceSize)
            return p;
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            return std::string();
        std::vector<unsigned char> head(3600, 0);
        std::memset(head.data(), 0x40, 3200);
        si2(head.data(), 3200 + 17, 1000, 1);
        si2(head.data(), 3200 + 21, kNs, 1);
        si2(head.data(), 3200 + 25, 1, 1);
        bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
        std::vector<unsigned char> tr(kTraceSize);
        for (int i = 0; i < kNt && ok; ++i) {
            std::memset(tr.data(), 0, 240);
            si4(tr.data(), 1, i + 1, 1);
            si4(tr.data(), 21, 3 * i + 7, 1);
            for (int j = 0; j < kNs; ++j)
                sibmf4(tr.data(), 241 + 4 * j, float(std::sin(0.003 * j + 0.01 * i) * 1000.0));
            ok = std::fwrite(tr.data(), 1, tr.size(), f) == tr.size();
        }
        ok = std::fclose(f) == 0 && ok;
        if (!ok)
            return std::string();
        // Warm the page cache for every case.
        const int fd = ::open(p.c_str(), O_RDONLY);
        std::vector<char> buf(1 << 20);
        while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        return p;
    }();
    return path;
}

double sumOf(const float* s, int n)
{
    double t = 0;
    for (int j = 0; j < n; ++j)
        t += s[j];
    return t;
}

// One pass over every trace; with all, every sample is added to it, else
// one sample a trace is kept alive.
double passTt(SgyFile& f, double* all)
{
    double one = 0;
    for (int i = 0; i < kNt; ++i) {
        const Ttr t = f.Tt(i);
        if (!t.smp)
            return NAN;
        if (all)
            *all += sumOf(t.smp, t.ns);
        one += t.smp[kNs - 1];
    }
    return one;
}

double passRs(SgyFile& f, double* all)
{
    double one = 0;
    for (int i = 0; i < kNt; ++i) {
        const float* s = f.Rs(i);
        if (!s)
            return NAN;
        if (all)
            *all += sumOf(s, kNs);
        one += s[kNs - 1];
    }
    return one;
}

double passFloor(double* all)
{
    const int fd = ::open(longFile().c_str(), O_RDONLY);
    if (fd < 0)
        return NAN;
    const int per = std::max(1, (1 << 20) / kTraceSize);
    std::vector<unsigned char> piece(size_t(per) * kTraceSize);
    std::vector<float> smp(kNs);
    double one = 0;
    for (int i = 0; i < kNt; i += per) {
        const int n = std::min(per, kNt - i);
        if (::pread(fd, piece.data(), size_t(n) * kTraceSize, 3600 + (long long)i * kTraceSize) !=
            (ssize_t)n * kTraceSize)
            break;
        for (int k = 0; k < n; ++k) {
            ibmf4_n(smp.data(), piece.data() + size_t(k) * kTraceSize + 240, kNs, 1);
            if (all)
                *all += sumOf(smp.data(), kNs);
            one += smp[kNs - 1];
        }
    }
    ::close(fd);
    return one;
}

// The section of one open file, fitted to kW x kH pixels.
struct Frame {
    SgyFile file;
    GfxSrcFile src;
    GfxObjSeisSect sect;
    Gfx g;

    Frame()
    {
        file.name = longFile();
        file.setActive(true);
        src.setSfile(&file);
        sect.setSrc(&src);
        sect.setDispCol(true);
        sect.setDispWig(true);
        sect.setWFill(1);
        sect.setWLcolor(2);
        sect.setWFcolor(2);
        sect.setX1(-1), sect.setX2(file.Nt()), sect.setXo(0), sect.setXs(double(kW) / (file.Nt() + 1));
        sect.setY1(0), sect.setY2(file.Tmax()), sect.setYo(0), sect.setYs(kH / file.Tmax());
        QRect r(0, 0, kW, kH);
        g.SetViewPort(nullptr, &r);
        sect.gfx = &g;
        sect.canvasLeft = g.OriginX(), sect.canvasTop = g.OriginY();
        sect.canvasWidth = g.Width(), sect.canvasHeight = g.Height();
        sect.canvasRight = sect.canvasLeft + sect.canvasWidth;
        sect.canvasBottom = sect.canvasTop + sect.canvasHeight;
    }
    bool ok() { return file.Nt() == kNt && file.Ns() == kNs; }
    void draw()
    {
        if (sect.NeedPreset())
            sect.DoPreset();
        sect.DoDraw();
        benchmark::DoNotOptimize(g.Image().constBits());
    }
    // Every sample the cache holds, and the traces it holds.
    double cached(int& traces)
    {
        traces = 0;
        double all = 0;
        for (int i = 0; i < kNt; ++i)
            if (const char* rec = file.cache.getObject(i)) {
                ++traces;
                all += sumOf(reinterpret_cast<const float*>(rec + file.cache.hdrLen), file.cache.ns);
            }
        return all;
    }
};

struct Results {
    std::map<std::string, double> ms;  // wall time of one pass, per case
    double firstTt = NAN;              // the run's first Tt pass, on fresh pages
    bool checked = false, same = false;
    ~Results();
};

Results results;

void line(const char* what, double v, const char* aim, bool met)
{
    std::printf("%-44s %8.3f  aim %-10s %s\n", what, v, aim, met ? "met" : "MISSED");
}

Results::~Results()
{
    if (ms.empty())
        return;
    auto t = [&](const char* n) { return ms.count(n) ? ms.at(n) : NAN; };
    std::printf("\nLong traces (1,000 x 65,535 samples), wall-clock ms: Tt %.1f, Rs %.1f, first frame %.1f, "
                "preads + decode %.1f\n",
                t("long_Tt"), t("long_Rs"), t("long_frame"), t("long_floor"));
    const double tr = t("long_Tt") / t("long_Rs"), fr = t("long_frame") / t("long_floor");
    line("long traces: Tt / Rs", tr, "<= 3", tr <= 3);
    line("long traces: first frame / preads + decode", fr, "<= 3", fr <= 3);
    line("long traces: sums of Tt, Rs, frame, floor", same ? 1.0 : 0.0, "equal", checked && same);
    // Where a fresh page costs more than its samples' decode, the cache of
    // the first file opened pays it; the ones after it reuse its memory.
    const double cold = firstTt / t("long_Rs");
    line("long traces: run's first Tt (fresh pages) / Rs", cold, "<= 3", cold <= 3);
    std::fflush(stdout);
}

// The check pass, once before the first case.
void check()
{
    if (results.checked)
        return;
    results.checked = true;
    double a = 0, b = 0, c = 0, d = 0;
    int traces = 0;
    double firstTt = 0, firstFrame = 0;
    {
        SgyFile f;
        f.name = longFile();
        f.setActive(true);
        const auto t0 = std::chrono::steady_clock::now();
        passTt(f, nullptr);
        firstTt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        f.cache.Reset();
        passTt(f, &a);
        passRs(f, &b);
    }
    {
        Frame fr;
        if (fr.ok()) {
            const auto t0 = std::chrono::steady_clock::now();
            fr.draw();
            firstFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            c = fr.cached(traces);
        }
    }
    // The cases below open file after file, as a user does: their caches
    // fill memory the one before kept. The first cache of the run starts on
    // fresh pages.
    std::printf("long traces: the run's first Tt pass (fresh pages) %.1f ms, its first frame %.1f ms\n", firstTt,
                firstFrame);
    results.firstTt = firstTt;
    passFloor(&d);
    results.same = a == b && a == d && c == d && traces == kNt;
    std::printf("long traces: sum of samples: Tt %.17g Rs %.17g floor %.17g frame's cache %.17g (%d traces)  %s\n",
                a, b, d, c, traces, results.same ? "sums equal" : "SUMS DIFFER");
}

enum class Case { Tt, Rs, Frame, Floor };

// One pass per iteration on a file just opened; the open is not timed.
void BM_Long(benchmark::State& state, const char* name, Case c)
{
    if (longFile().empty())
        return state.SkipWithError("cannot write the file of long traces");
    check();
    double total = 0;
    for (auto _ : state) {
        double secs = 0;
        if (c == Case::Floor) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(passFloor(nullptr));
            secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } else if (c == Case::Frame) {
            Frame fr;
            const auto t0 = std::chrono::steady_clock::now();
            fr.draw();
            secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } else {
            SgyFile f;
            f.name = longFile();
            f.setActive(true);
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(c == Case::Tt ? passTt(f, nullptr) : passRs(f, nullptr));
            secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetIterationTime(secs);
        total += secs;
    }
    if (state.iterations() > 0)
        results.ms[name] = total * 1e3 / double(state.iterations());
}

const bool registered = [] {
    for (auto [name, c] : {std::pair<const char*, Case>{"long_Tt", Case::Tt},
                           {"long_Rs", Case::Rs},
                           {"long_frame", Case::Frame},
                           {"long_floor", Case::Floor}})
        benchmark::RegisterBenchmark(name, BM_Long, name, c)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
    return true;
}();

} // namespace
