// The main window's share of drawing the section: a 100,000-trace x
// 1,500-sample SEG-Y file open in the real window at 1920 x 1080 offscreen,
// wiggles over colour density, normalisation on. Timed in the window: one
// full repaint of the visible section with the traces not yet cached and
// cached, one zoom step (the zoom button, then the repaint) and a scroll by
// one screen (the scroll bar, then the repaint). Beside each, in the same
// run: the section object alone drawing the same traces with the same
// geometry into a canvas of the visible size (as bench_section draws), which
// is the floor the window adds to. The images of both sides are compared
// pixel by pixel before the timing.
#include "mainwindow.h"

#include "benchcolour.h"
#include "gfx.h"
#include "gfxobjseissect.h"
#include "gfxsrcfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kTraces = 100000, kSamples = 1500, kSiUs = 2000;

void put2(unsigned char* b, int pos, int v) { b[pos - 1] = (unsigned char)(v >> 8), b[pos] = (unsigned char)v; }
void put4(unsigned char* b, int pos, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[pos - 1 + k] = (unsigned char)(v >> (24 - 8 * k));
}

// Big-endian IEEE traces: a few dipping reflectors of varying strength.
bool writeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray head(3600, 0);
    std::memset(head.data(), 0x40, 3200);  // EBCDIC blanks
    auto* bin = reinterpret_cast<unsigned char*>(head.data() + 3200);
    put2(bin, 17, kSiUs);
    put2(bin, 21, kSamples);
    put2(bin, 25, 5);
    if (f.write(head) != head.size()) return false;
    const int traceBytes = 240 + 4 * kSamples;
    // A Ricker wavelet, 41 samples long.
    float ricker[41];
    for (int d = -20; d <= 20; ++d) {
        const double t = d * 0.25;
        ricker[d + 20] = float((1 - 2 * t * t) * std::exp(-t * t));
    }
    std::vector<unsigned char> chunk;
    std::vector<float> v(kSamples);
    const int perChunk = 256;
    for (int first = 0; first < kTraces; first += perChunk) {
        const int n = std::min(perChunk, kTraces - first);
        chunk.assign(size_t(n) * traceBytes, 0);
        for (int t = 0; t < n; ++t) {
            const int i = first + t;
            unsigned char* tr = chunk.data() + size_t(t) * traceBytes;
            put4(tr, 1, uint32_t(i + 1));
            put4(tr, 21, uint32_t(1000 + i / 4));
            put2(tr, 115, kSamples);
            put2(tr, 117, kSiUs);
            std::fill(v.begin(), v.end(), 0.0f);
            for (int r = 0; r < 6; ++r) {
                const int centre = 150 + r * 220 + int(40 * std::sin(i * 0.0007 + r));
                const float amp = float(1 + (i * 7 + r * 13) % 5);
                for (int d = -20; d <= 20; ++d) v[size_t(centre + d)] += amp * ricker[d + 20];
            }
            for (int j = 0; j < kSamples; ++j) {
                uint32_t w;
                std::memcpy(&w, &v[size_t(j)], 4);
                put4(tr, 241 + 4 * j, w);
            }
        }
        if (f.write(reinterpret_cast<const char*>(chunk.data()), qint64(chunk.size())) != qint64(chunk.size()))
            return false;
    }
    return true;
}

// The window, its file, and the section object drawing on its own.
struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> win;
    GfxSrcFile src;
    GfxObjSeisSect sect;
    Gfx canvas;
    bool ok = false;

    // The window's section view, its scroll area and the buttons used, found
    // by their object names.
    GfxView* view = nullptr;
    MyScrollArea* scroll = nullptr;

    SeisFile* file() { return win->sfile(); }
    QRect visible() { return view->visibleRegion().boundingRect(); }
    QPushButton* button(const char* name) { return win->findChild<QPushButton*>(name); }

    void repaint()
    {
        view->repaint();
        QCoreApplication::processEvents();
    }

    // The section object as the window's, drawn into a canvas of the rect
    // the window shows (the steps of a view's paint, without the view).
    void drawAlone() { drawAlone(visible()); }
    void drawAlone(QRect r)
    {
        const GfxObjSeisSect& w = win->section();
        canvas.SetViewPort(nullptr, &r);
        sect.gfx = &canvas;
        sect.canvasLeft = canvas.OriginX();
        sect.canvasTop = canvas.OriginY();
        sect.canvasWidth = canvas.Width();
        sect.canvasHeight = canvas.Height();
        sect.canvasRight = sect.canvasLeft + sect.canvasWidth;
        sect.canvasBottom = sect.canvasTop + sect.canvasHeight;
        const double sx = view->pxmmX * view->zoomX, sy = view->pxmmY * view->zoomY;
        if (sect.pxScaleX != sx || sect.pxScaleY != sy || sect.X1() != w.X1() || sect.X2() != w.X2()) {
            sect.setXo(w.Xo());
            sect.setYo(w.Yo());
            sect.setX1(w.X1());
            sect.setX2(w.X2());
            sect.setY1(w.Y1());
            sect.setY2(w.Y2());
            sect.setXs(w.Xs());
            sect.setYs(w.Ys());
            sect.copySettings(&w);
            sect.pxScaleX = sx;
            sect.pxScaleY = sy;
        }
        const double left = sect.px(sect.X1()), right = sect.px(sect.X2()), top = sect.py(sect.Y1()),
                     bottom = sect.py(sect.Y2());
        if (sect.NeedPreset()) sect.DoPreset();
        canvas.SetTrim(Trunc(left), Trunc(right), Trunc(top), Trunc(bottom));
        sect.DoDraw();
        canvas.ClrTrim();
    }

    // Both sides drew the same pixels of the visible rect.
    bool same()
    {
        repaint();
        const QImage shown = view->canvas()->Image().copy();
        drawAlone();
        const QImage alone = canvas.Image();
        return shown.size() == alone.size() && shown == alone;
    }

    void build()
    {
        const QString conf = dir.path() + "/config";
        QDir().mkpath(conf);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, conf);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, conf);
        qputenv("XDG_CONFIG_HOME", conf.toLocal8Bit());
        const QString path = dir.path() + "/big.sgy";
        std::fprintf(stderr, "writing %d traces x %d samples ...\n", kTraces, kSamples);
        if (!writeFile(path)) return;
        win = std::make_unique<MainWindow>();
        win->resize(1920, 1080);
        win->show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        view = win->findChild<GfxView*>("sectView");
        scroll = win->findChild<MyScrollArea*>("sectScroll");
        QPushButton* zoomAll = button("zoomVallBtn");
        QPushButton* zoomIn = button("zoomInBtn");
        if (!view || !scroll || !zoomAll || !zoomIn || !button("zoomOutBtn")) {
            std::fprintf(stderr, "the window has not the widgets this benchmark uses\n");
            return;
        }
        win->openFile(path);
        for (const char* name : {"ckWiggle", "ckColor", "ckNorm"})
            if (auto* box = win->findChild<QCheckBox*>(name); box && !box->isChecked()) box->click();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        // The section a little taller than its scroll area, so that both
        // scroll bars stay in every zoom step of the run.
        zoomAll->click();
        zoomIn->click();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        src.setSfile(file());
        sect.setSrc(&src);
        ok = file() && file()->Nt() == kTraces && win->section().DispWig() && win->section().DispCol();
        const QRect r = visible();
        std::fprintf(stderr, "window 1920x1080, section shows %d x %d pixels, %d traces open\n", r.width(),
                     r.height(), file() ? file()->Nt() : 0);
    }
};

Scene* scene = nullptr;
std::map<std::string, bool> agree;

void BM_WindowRepaint(benchmark::State& state, bool cached)
{
    Scene& s = *scene;
    agree[cached ? "repaint cached" : "repaint uncached"] = s.same();
    for (auto _ : state) {
        if (!cached) s.file()->cache.Reset();
        s.repaint();
    }
}

void BM_AloneDraw(benchmark::State& state, bool cached)
{
    Scene& s = *scene;
    for (auto _ : state) {
        if (!cached) s.file()->cache.Reset();
        s.drawAlone();
        benchmark::DoNotOptimize(s.canvas.Image().constBits());
    }
}

// One zoom step per iteration, in and out in turn, so that the scale stays
// around 1.
void BM_WindowZoom(benchmark::State& state)
{
    Scene& s = *scene;
    s.button("zoomInBtn")->click();
    agree["zoom step"] = s.same();
    s.button("zoomOutBtn")->click();
    bool in = true;
    for (auto _ : state) {
        s.button(in ? "zoomInBtn" : "zoomOutBtn")->click();
        in = !in;
        s.repaint();
    }
    if (!in) s.button("zoomOutBtn")->click();
}

void BM_AloneZoom(benchmark::State& state)
{
    Scene& s = *scene;
    GfxView& v = *s.view;
    const double zx = v.zoomX, zy = v.zoomY;
    bool in = true;
    for (auto _ : state) {
        // What the zoom changes for the section: its pixel scale, hence its
        // row map.
        v.zoomX = in ? zx * 1.5 : zx;
        v.zoomY = in ? zy * 1.5 : zy;
        in = !in;
        s.drawAlone();
        benchmark::DoNotOptimize(s.canvas.Image().constBits());
    }
    v.zoomX = zx;
    v.zoomY = zy;
}

// A screen to the right and back again in turn, through the scroll bar.
void BM_WindowScroll(benchmark::State& state)
{
    Scene& s = *scene;
    QScrollBar* bar = s.scroll->horizontalScrollBar();
    const int screen = s.scroll->viewport()->width();
    const int h0 = bar->value();
    bar->setValue(h0 + screen);
    agree["scroll"] = s.same();
    bar->setValue(h0);
    s.repaint();
    bool right = true;
    for (auto _ : state) {
        bar->setValue(right ? h0 + screen : h0);
        right = !right;
        s.repaint();
    }
    bar->setValue(h0);
}

void BM_AloneScroll(benchmark::State& state)
{
    Scene& s = *scene;
    QScrollBar* bar = s.scroll->horizontalScrollBar();
    const int screen = s.scroll->viewport()->width();
    const int h0 = bar->value();
    // The canvas rect of each screen, taken from the window itself.
    bar->setValue(h0 + screen);
    s.repaint();
    const QRect far = s.visible();
    bar->setValue(h0);
    s.repaint();
    const QRect near = s.visible();
    bool right = true;
    for (auto _ : state) {
        s.drawAlone(right ? far : near);
        right = !right;
        benchmark::DoNotOptimize(s.canvas.Image().constBits());
    }
}

BENCHMARK_CAPTURE(BM_WindowRepaint, uncached, false)->Name("window_repaint_uncached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AloneDraw, uncached, false)->Name("alone_draw_uncached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowRepaint, cached, true)->Name("window_repaint_cached")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AloneDraw, cached, true)->Name("alone_draw_cached")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowZoom)->Name("window_zoom_step")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AloneZoom)->Name("alone_zoom_step")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowScroll)->Name("window_scroll_screen")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AloneScroll)->Name("alone_scroll_screen")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Scene s;
    scene = &s;
    s.build();
    if (!s.ok) {
        std::fprintf(stderr, "the window did not open the file as asked\n");
        return 1;
    }
    vemlorbench::WallTimes rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    const struct {
        const char* what;
        const char* window;
        const char* alone;
    } pairs[] = {{"repaint uncached", "window_repaint_uncached", "alone_draw_uncached"},
                 {"repaint cached", "window_repaint_cached", "alone_draw_cached"},
                 {"zoom step", "window_zoom_step", "alone_zoom_step"},
                 {"scroll", "window_scroll_screen", "alone_scroll_screen"}};
    std::printf("\n%-18s %12s %12s %14s %8s\n", "operation", "window ms", "alone ms", "window/alone", "pixels");
    bool missed = false;
    for (const auto& p : pairs) {
        if (!rep.ms.count(p.window) || !rep.ms.count(p.alone)) continue;
        const double w = rep.ms[p.window], a = rep.ms[p.alone];
        const double ratio = w / a;
        const bool same = agree.count(p.what) && agree[p.what];
        std::printf("%-18s %12.3f %12.3f %14.2f %8s\n", p.what, w, a, ratio, same ? "same" : "DIFFER");
        missed = missed || ratio > 1.3 || !same;
    }
    std::printf("aim: the window adds at most 1.3x over the section's own drawing%s\n",
                missed ? " -- MISSED (see the rows above)" : " -- met");
    benchmark::Shutdown();
    s.sect.setSrc(nullptr);
    s.src.setSfile(nullptr);
    s.win.reset();
    return 0;
}
