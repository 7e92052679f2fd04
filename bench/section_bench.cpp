// Rasterising a full-screen section: 2,000 cached traces of 1,000 samples on
// a 1920x1080 canvas, in wiggle, wiggle with fill, grey and colour density.
// Beside it, in the same run: the same wiggles as QPainter::drawPolyline into
// a QImage of the same size, and a plain fill of the whole image (the memory
// bandwidth floor).
#include "gfx.h"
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

struct Section {
    Gfx g;
    GfxObjSeisSect sect;
    explicit Section(Mode mode)
    {
        sect.setSrc(&source());
        sect.setX1(0);
        sect.setX2(kTraces - 1);
        sect.setXs((double)kW / kTraces);  // with one pixel per millimetre
        sect.setY1(0);
        sect.setY2(kSamples * kSi);
        sect.setYs(kH / (kSamples * kSi));
        sect.pxScaleX = sect.pxScaleY = 1.0;
        sect.setDispWig(mode == Wiggle || mode == WiggleFill);
        sect.setWFill(mode == WiggleFill ? 1 : 0);
        sect.setDispCol(mode == Grey || mode == Colour);
        if (mode == Colour) {
            unsigned stops[] = {0xFF0000, 0xFFFFFF, 0x0000FF};
            double values[] = {-1, 0, 1};
            sect.setPal(CreatePalette24(stops, values, -1, 1, 3));
        }
    }
    void frame()
    {
        QRect r(0, 0, kW, kH);
        g.SetViewPort(nullptr, &r);
        sect.gfx = &g;
        sect.canvasLeft = 0, sect.canvasTop = 0, sect.canvasWidth = kW, sect.canvasHeight = kH;
        sect.canvasRight = kW, sect.canvasBottom = kH;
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

void BM_PlainFill(benchmark::State& state)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(0xFFFFFFFFu);
        benchmark::DoNotOptimize(img.constBits());
    }
}

BENCHMARK_CAPTURE(BM_Section, wiggle, Wiggle)->Name("wiggle")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, wiggle_fill, WiggleFill)->Name("wiggle_fill")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, grey, Grey)->Name("grey_density")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Section, colour, Colour)->Name("colour_density")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterPolyline)->Name("qpainter_polyline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFill)->Name("plain_fill")->Unit(benchmark::kMillisecond);

// Collects the mean time per frame of each benchmark to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double qp = rep.ms.count("qpainter_polyline") ? rep.ms["qpainter_polyline"] : 0;
    const double fill = rep.ms.count("plain_fill") ? rep.ms["plain_fill"] : 0;
    if (qp > 0 && fill > 0) {
        std::printf("\n%-16s %10s %14s %14s\n", "mode", "ms/frame", "QPainter/this", "this/fill");
        for (const char* m : {"wiggle", "wiggle_fill", "grey_density", "colour_density"}) {
            if (!rep.ms.count(m)) continue;
            const double t = rep.ms[m];
            std::printf("%-16s %10.3f %14.2f %14.2f\n", m, t, qp / t, t / fill);
        }
        std::printf("%-16s %10.3f\n%-16s %10.3f\n", "qpainter", qp, "plain fill", fill);
        std::printf("aims: wiggles at least 3x faster than QPainter; density within 4x of the fill\n");
    }
    benchmark::Shutdown();
    return 0;
}
