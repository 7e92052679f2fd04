// Rasterising a full-screen section: 2,000 cached traces of 1,000 samples on
// a 1920x1080 canvas, in wiggle, wiggle with fill, grey and colour density.
// Beside it, in the same run: the same wiggles as QPainter::drawPolyline into
// a QImage of the same size, and a plain fill of the whole image (the memory
// bandwidth floor).
//
// The density displays are timed three ways, at 1920x1080 and at 3840x2160:
// a repaint of the same traces at the same gain (the palette indices kept by
// the section are reused), a frame after a gain change (every index
// converted anew) and a fresh frame after the source is invalidated (indices
// and map rebuilt), each against QImage::fill of an image of the same size.
// Before the timing, each density frame is compared pixel for pixel with the
// bands drawn one by one through Draw2ColorTraceTB and with the plain
// (non-vector) kernels.
//
// index_run times colourIndexRun alone over every sample of the section, in
// the forms that run (its indices checked against the scalar rule first).
//
// The kernels take the widest forms the processor has, or those named by
// VEMLOR_BENCH_FORMS (plain, avx2 or avx512) where the processor has them;
// the output says which forms ran.
#include "gfx.h"
#include "gfxdensity.h"
#include "gfxobjseissect.h"
#include "gfxsrcseis.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include "benchcolour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const int kTraces = 2000, kSamples = 1000, kW = 1920, kH = 1080;
const double kSi = 0.004;

// Traces held in memory the way the trace cache holds them: a header, then
// the processed samples.
class MemorySource : public GfxSrcSeis
{
public:
    MemorySource()
    {
        nt = kTraces;
        ns = kSamples;
        si = kSi;
        std::mt19937 rng(1);
        std::normal_distribution<float> refl(0.0f, 0.3f);
        std::vector<float> r(kSamples);
        for (float& v : r) v = std::fabs(refl(rng)) > 0.6f ? refl(rng) : 0.0f;
        records.assign((size_t)kTraces, std::vector<float>(60 + kSamples));
        for (int i = 0; i < kTraces; ++i) {
            float* s = records[(size_t)i].data() + 60;
            const int shift = (int)(20 * std::sin(i * 0.003));
            for (int k = 0; k < kSamples; ++k) {
                float v = 0;
                for (int d = -12; d <= 12; ++d) {  // a Ricker wavelet over the reflectivity
                    const int j = k - d - shift;
                    if (j < 0 || j >= kSamples || r[(size_t)j] == 0) continue;
                    const float t = d * 0.15f;
                    v += r[(size_t)j] * (1 - 2 * t * t) * std::exp(-t * t);
                }
                s[k] = v;
            }
        }
    }
    double Tx(double x) override { return x <= 0 ? 0 : std::min(x, nt - 1.0); }
    double Tp(int i) override { return i; }
    Ttr Tt(qint64 i) override
    {
        Ttr t;
        if (i < 0 || i >= nt) return t;
        t.hdr = reinterpret_cast<char*>(records[(size_t)i].data());
        t.smp = records[(size_t)i].data() + 60;
        t.ns = ns;
        return t;
    }
    std::vector<std::vector<float>> records;
};

MemorySource& source()
{
    static MemorySource s;
    return s;
}

enum Mode { Wiggle, WiggleFill, Grey, Colour };

QList<unsigned int> colourPalette()
{
    unsigned stops[] = {0xFF0000, 0xFFFFFF, 0x0000FF};
    double values[] = {-1, 0, 1};
    return CreatePalette24(stops, values, -1, 1, 3);
}

struct Section {
    Gfx g;
    GfxObjSeisSect sect;
    int w, h;
    explicit Section(Mode mode, int width = kW, int height = kH) : w(width), h(height)
    {
        sect.setSrc(&source());
        sect.setX1(0);
        sect.setX2(kTraces - 1);
        sect.setXs((double)w / kTraces);  // with one pixel per millimetre
        sect.setY1(0);
        sect.setY2(kSamples * kSi);
        sect.setYs(h / (kSamples * kSi));
        sect.pxScaleX = sect.pxScaleY = 1.0;
        sect.setDispWig(mode == Wiggle || mode == WiggleFill);
        sect.setWFill(mode == WiggleFill ? 1 : 0);
        sect.setDispCol(mode == Grey || mode == Colour);
        if (mode == Colour) sect.setPal(colourPalette());
    }
    void frame()
    {
        QRect r(0, 0, w, h);
        g.SetViewPort(nullptr, &r);
        sect.gfx = &g;
        sect.canvasLeft = 0, sect.canvasTop = 0, sect.canvasWidth = w, sect.canvasHeight = h;
        sect.canvasRight = w, sect.canvasBottom = h;
        if (sect.NeedPreset()) sect.DoPreset();
        sect.DoDraw();
    }
};

void BM_Section(benchmark::State& state, Mode mode)
{
    Section s(mode);
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.g.Image().constBits());
    }
}

// The wiggles a Qt programmer would draw: one polyline per shown trace
// through the same samples, rows, thinning and clip.
void BM_QPainterPolyline(benchmark::State& state)
{
    Section s(Wiggle);
    s.frame();  // for the map and the thinning of the section itself
    const int k = 4;  // 0.96 pixels between traces
    const double scale = k * s.sect.Gw() * (double)kW / kTraces;
    const int clip = k * (int)((double)kW / kTraces * 10.0);
    std::vector<QPolygon> lines;
    for (int j = 0; j < kTraces; j += k) {
        const Ttr t = source().Tt(j);
        const int x = (int)s.sect.px(j);
        QPolygon p(s.sect.MapEntries());
        for (int e = 0; e < s.sect.MapEntries(); ++e) {
            const int smp = s.sect.MapSamples()[e];
            const float a = smp < t.ns ? t.smp[smp] : 0.0f;
            p[e] = QPoint(x + std::clamp(Round(a * scale), -clip, clip), s.sect.MapRows()[e]);
        }
        lines.push_back(p);
    }
    QImage img(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(0xFFFFFFFFu);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 0));
        for (const QPolygon& p : lines) painter.drawPolyline(p);
        painter.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_PlainFill(benchmark::State& state, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(0xFFFFFFFFu);
        benchmark::DoNotOptimize(img.constBits());
    }
}

enum Kind { Repaint, GainChange, Fresh };

// The palette indices of every sample of the section at the gain of a
// frame (128 palette steps per unit), as a gain change converts them: the
// part of such a frame that the forms of colourIndexRun decide.
void BM_IndexRun(benchmark::State& state)
{
    std::vector<uint8_t> out((size_t)kSamples);
    for (auto _ : state)
        for (int i = 0; i < kTraces; ++i) {
            colourIndexRun(source().Tt(i).smp, (size_t)kSamples, 128.0, out.data());
            benchmark::DoNotOptimize(out.data());
        }
}

void BM_Density(benchmark::State& state, Mode mode, Kind kind, int w, int h)
{
    Section s(mode, w, h);
    s.frame();
    bool flip = false;
    for (auto _ : state) {
        if (kind == GainChange) s.sect.setGc((flip = !flip) ? 1.25 : 1.0);
        if (kind == Fresh) source().Invalidate();
        s.frame();
        benchmark::DoNotOptimize(s.g.Image().constBits());
    }
}

BENCHMARK_CAPTURE(BM_Section, wiggle, Wiggle)->Name("wiggle")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, wiggle_fill, WiggleFill)->Name("wiggle_fill")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolyline)->Name("qpainter_polyline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainFill, hd, kW, kH)->Name("plain_fill")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainFill, uhd, 3840, 2160)->Name("plain_fill_4k")->Unit(benchmark::kMillisecond);

const struct {
    const char* name;
    Mode mode;
    Kind kind;
} kDensityRuns[] = {
    {"grey_repaint", Grey, Repaint},     {"grey_gain", Grey, GainChange},     {"grey_fresh", Grey, Fresh},
    {"colour_repaint", Colour, Repaint}, {"colour_gain", Colour, GainChange}, {"colour_fresh", Colour, Fresh},
};

void registerDensity()
{
    for (const auto& d : kDensityRuns)
        for (bool big : {false, true}) {
            const std::string name = std::string(d.name) + (big ? "_4k" : "");
            benchmark::RegisterBenchmark(name.c_str(), BM_Density, d.mode, d.kind, big ? 3840 : kW, big ? 2160 : kH)
                ->Unit(benchmark::kMillisecond);
        }
}

// The bands of a section drawn one by one with Draw2ColorTraceTB, every pair
// of neighbouring traces of distinct columns.
void bandsOneByOne(Section& s, Gfx& g)
{
    GfxObjSeisSect& sect = s.sect;
    int* ms = const_cast<int*>(sect.MapSamples());
    int* mr = const_cast<int*>(sect.MapRows());
    const int n = sect.MapEntries();
    int64_t prev = -2;
    double p = sect.px(source().Tp((int)prev));
    for (int64_t j = -1; j <= kTraces; ++j) {
        const double q = sect.px(source().Tp((int)j));
        if (q == p || j < 0 || j >= kTraces) continue;
        const Ttr a = source().Tt(prev), b = source().Tt(j);
        if (a.hdr && b.hdr)
            g.Draw2ColorTraceTB(Trunc(p), ms, mr, n, a, Trunc(q), ms, mr, n, b, 0, s.w + 1, s.sect.Gc() * 128.0, 0);
        prev = j;
        p = q;
    }
}

// Differences between each density frame and the band-by-band drawing, and
// between the vector and the plain kernels.
bool checkPixels()
{
    bool ok = true;
    for (Mode mode : {Grey, Colour})
        for (bool big : {false, true}) {
            Section s(mode, big ? 3840 : kW, big ? 2160 : kH);
            s.frame();
            s.frame();  // a repaint from the kept indices
            const QImage fast = s.g.Image().copy();
            Gfx ref;
            QRect r(0, 0, s.w, s.h);
            ref.SetViewPort(nullptr, &r);
            ref.SetPalette(mode == Colour ? colourPalette() : QList<unsigned int>());
            bandsOneByOne(s, ref);
            const density::Forms timed = density::forms();
            density::forceForms(density::Forms::Plain);
            source().Invalidate();
            s.frame();
            density::forceForms(timed);
            const QImage plain = s.g.Image().copy();
            int64_t diffRef = 0, diffPlain = 0;
            for (int y = 0; y < s.h; ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(fast.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(ref.Image().constScanLine(y));
                const QRgb* c = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
                for (int x = 0; x < s.w; ++x) diffRef += a[x] != b[x], diffPlain += a[x] != c[x];
            }
            std::printf("%s %dx%d, %s kernels: %lld pixels differ from the band-by-band drawing, %lld from the plain "
                        "kernels\n",
                        mode == Grey ? "grey" : "colour", s.w, s.h, density::formsName(density::forms()),
                        (long long)diffRef, (long long)diffPlain);
            ok = ok && diffRef == 0 && diffPlain == 0;
        }
    return ok;
}

// Indices of colourIndexRun that differ from the scalar rule, over every
// sample of the section at the gains the benchmarks use.
bool checkIndices()
{
    int64_t diff = 0;
    std::vector<uint8_t> out((size_t)kSamples);
    for (double gain : {128.0, 160.0})
        for (int i = 0; i < kTraces; ++i) {
            const float* a = source().Tt(i).smp;
            colourIndexRun(a, (size_t)kSamples, gain, out.data());
            for (int k = 0; k < kSamples; ++k) diff += out[(size_t)k] != colourIndex(a[k], gain);
        }
    std::printf("index run, %s forms: %lld indices differ from the scalar rule\n", density::formsName(density::forms()),
                (long long)diff);
    return diff == 0;
}

// The forms VEMLOR_BENCH_FORMS asks for, forced; false where it names none
// this processor has.
bool chooseForms()
{
    const QByteArray want = qgetenv("VEMLOR_BENCH_FORMS");
    if (want.isEmpty()) return true;
    const std::pair<const char*, density::Forms> names[] = {
        {"plain", density::Forms::Plain}, {"avx2", density::Forms::Avx2}, {"avx512", density::Forms::Avx512}};
    for (const auto& [name, f] : names) {
        if (want != name) continue;
        if (f > density::widestForms()) break;
        density::forceForms(f);
        return true;
    }
    std::fprintf(stderr, "VEMLOR_BENCH_FORMS=%s: not plain, avx2 or avx512, or more than this processor has (%s)\n",
                 want.constData(), density::formsName(density::widestForms()));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!chooseForms()) return 2;
    std::printf("density kernels: %s forms (the widest on this processor: %s)\n", density::formsName(density::forms()),
                density::formsName(density::widestForms()));
    // VEMLOR_BENCH_NOCHECK=1 leaves the index and pixel checks out (for profiling).
    bool same = true;
    if (!qEnvironmentVariableIsSet("VEMLOR_BENCH_NOCHECK")) {
        const bool indices = checkIndices();
        same = checkPixels() && indices;
    }
    registerDensity();
    // Last: a long run of the widest instructions can slow what follows it
    // for a while (measured: the density figures after it 10 to 30% slower
    // with the AVX-512 forms), and the figures before it are compared with
    // runs that had none.
    benchmark::RegisterBenchmark("index_run", BM_IndexRun)->Unit(benchmark::kMillisecond);
    vemlorbench::CpuTimes rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto ms = [&](const std::string& n) { return rep.ms.count(n) ? rep.ms[n] : 0.0; };
    const double qp = ms("qpainter_polyline");
    const double fill = ms("plain_fill");
    if (qp > 0 && fill > 0) {
        std::printf("\n%-16s %10s %14s %14s\n", "mode", "ms/frame", "QPainter/this", "this/fill");
        for (const char* m : {"wiggle", "wiggle_fill"}) {
            if (!rep.ms.count(m)) continue;
            const double t = rep.ms[m];
            std::printf("%-16s %10.3f %14.2f %14.2f\n", m, t, qp / t, t / fill);
        }
        std::printf("%-16s %10.3f\n%-16s %10.3f\n", "qpainter", qp, "plain fill", fill);
        std::printf("aim: wiggles at least 3x faster than QPainter\n");
    }
    bool missed = false, any = false;
    std::printf("\n%-16s %12s %12s %10s %8s\n", "density", "ms/frame", "fill ms", "this/fill", "aim");
    for (const auto& d : kDensityRuns)
        for (bool big : {false, true}) {
            const std::string name = std::string(d.name) + (big ? "_4k" : "");
            const double t = ms(name), f = ms(big ? "plain_fill_4k" : "plain_fill");
            if (t <= 0 || f <= 0) continue;
            const double aim = d.kind == Repaint ? 3.0 : (big ? 6.0 : 8.0), ratio = t / f;
            std::printf("%-16s %12.3f %12.3f %10.2f %7.0fx%s\n", name.c_str(), t, f, ratio, aim,
                        ratio <= aim ? "" : "  MISSED");
            missed = missed || ratio > aim;
            any = true;
        }
    if (any)
        std::printf("aims (%s kernels): a repaint within 3x the fill of the same image, a gain change or a fresh frame "
                    "within 6x at 3840x2160 and 8x at 1920x1080: %s\n",
                    density::formsName(density::forms()), missed ? "MISSED (see above)" : "met");
    std::printf("density indices and pixels %s\n",
                same ? "equal to the scalar rule, the band-by-band drawing and the plain kernels"
                     : "DIFFER (see the counts above)");
    benchmark::Shutdown();
    return same ? 0 : 1;
}
