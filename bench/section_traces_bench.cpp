// A fitted section against its number of traces: SEG-Y files of 1,000,
// 100,000 and 10,000,000 traces of 1000 samples, all but the first trace a
// hole of the file (no disk space), each fitted to a window of 1000 x 700
// pixels as the window's "fit everything" fits it, and painted in grey
// density with wiggles, with a header band of two rows above it and the time
// axis beside it, as the three views paint them.
//
// repaint: the same frame again (the file's trace cache and the section's
// palette indices warm); fresh: the frame after the file forgot its cached
// traces and the source was invalidated (map and indices rebuilt, every
// trace drawn read again). Aim: either frame of 10,000,000 traces within
// 1.5 times that of 1,000 traces, the window being the same.
//
// Before the timing, each file's frame is compared with the section drawn
// band by band through Draw2ColorTraceTB from a walk over every trace in
// view, and the fresh frame of all three views with the repaint.
#include "gfx.h"
#include "gfxobjseishdrs.h"
#include "gfxobjseissect.h"
#include "gfxobjtaxis.h"
#include "gfxsrcfile.h"
#include "gfxview.h"
#include "sgyfile.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchcolour.h"
#include "benchfiles.h"
#include "../tests/gfx/sect_testutil.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using gfxtest::bandsOneByOne;
using gfxtest::place;

const int kW = 1000, kH = 700, kBandH = 40, kAxisW = 60;
const long long kCounts[] = {1000, 100000, 10000000};

std::string countName(long long nt)
{
    return nt == 1000 ? "1k" : nt == 100000 ? "100k" : "10M";
}

struct Scene {
    SgyFile file;
    GfxSrcFile src;
    GfxView sectView, hdrsView, taxisView;
    GfxObjSeisSect sect;
    GfxObjSeisHdrs hdrs;
    GfxObjTAxis taxis;

    explicit Scene(const std::string& path)
    {
        file.name = path;
        file.setActive(true);
        src.setSfile(&file);
        sect.setView(&sectView);
        hdrs.setView(&hdrsView);
        taxis.setView(&taxisView);
        sect.setSrc(&src);
        hdrs.setSrc(&src);
        sect.setDispCol(true);
        sect.setDispWig(true);
        sect.setWFill(0);
        sect.setWLcolor(2);
        sect.setWFcolor(2);
        hdrs.setHdrList({"FFID", "CDP"});
        const double nt = file.Nt(), tmax = file.Tmax();
        for (GfxObj* o : {static_cast<GfxObj*>(&sect), static_cast<GfxObj*>(&hdrs)}) {
            o->setXs(1);
            o->setYs(10);
            o->setXo(0);
            o->setYo(0);
            o->setX1(-1);
            o->setX2(nt);
        }
        sect.setY1(0);
        sect.setY2(tmax);
        taxis.setXo(0), taxis.setYo(0), taxis.setX1(0), taxis.setX2(13.0), taxis.setYs(10);
        taxis.setY1(0);
        taxis.setY2(tmax);
        // Fitted: the whole section on the window's pixels.
        const double zx = kW / (sect.WidthMM() * sectView.pxmmX), zy = kH / (sect.HeightMM() * sectView.pxmmY);
        sectView.zoomX = hdrsView.zoomX = zx;
        sectView.zoomY = taxisView.zoomY = zy;
        for (GfxView* v : {&sectView, &hdrsView, &taxisView}) v->Preset();
    }
    bool ok(long long nt) { return file.Nt() == nt && file.Ns() == vemlorbench::kFileNs; }

    // The three views painted whole, as their paint events would paint them.
    void frame()
    {
        const struct {
            GfxView* view;
            GfxObj* obj;
            int w, h;
        } parts[] = {{&sectView, &sect, kW, kH}, {&hdrsView, &hdrs, kW, kBandH}, {&taxisView, &taxis, kAxisW, kH}};
        for (const auto& p : parts) {
            QRect r(0, 0, p.w, p.h);
            p.view->canvas()->SetViewPort(nullptr, &r);
            p.obj->Draw();
            benchmark::DoNotOptimize(p.view->canvas()->Image().constBits());
        }
    }
    void forget()
    {
        file.cache.Reset();
        src.Invalidate();
    }
    std::vector<QImage> images()
    {
        return {sectView.canvas()->Image().copy(), hdrsView.canvas()->Image().copy(),
                taxisView.canvas()->Image().copy()};
    }
};

std::map<long long, std::unique_ptr<Scene>> scenes;

// The section of s drawn from a walk over every trace in view: its colour
// bands one by one, then its wiggles from a twin without bands.
QImage reference(Scene& s)
{
    GfxObjSeisSect& sect = s.sect;
    GfxSrcFile& src = s.src;
    Gfx g;
    QRect r(0, 0, kW, kH);
    g.SetViewPort(nullptr, &r);
    g.SetPalette(QList<unsigned int>());
    g.SetTrim(Trunc(sect.px(sect.X1())), Trunc(sect.px(sect.X2())), Trunc(sect.py(sect.Y1())),
              Trunc(sect.py(sect.Y2())));
    place(sect, g);
    bandsOneByOne(sect, src, g, sect.Gc() * 128.0);
    GfxObjSeisSect twin;
    twin.setSrc(&src);
    twin.setX1(sect.X1()), twin.setX2(sect.X2()), twin.setXs(sect.Xs()), twin.setXo(sect.Xo());
    twin.setY1(sect.Y1()), twin.setY2(sect.Y2()), twin.setYs(sect.Ys()), twin.setYo(sect.Yo());
    twin.copySettings(&sect);
    twin.setDispCol(false);
    twin.pxScaleX = sect.pxScaleX, twin.pxScaleY = sect.pxScaleY;
    place(twin, g);
    twin.DoPreset();
    twin.DoDraw();
    g.ClrTrim();
    return g.Image().copy();
}

long long differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return (long long)a.width() * a.height() + 1;
    long long d = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) d += p[x] != q[x];
    }
    return d;
}

// Each file's frame against the walk over every trace, and its fresh frame
// against its repaint.
bool check()
{
    bool ok = true;
    for (long long nt : kCounts) {
        Scene& s = *scenes[nt];
        s.frame();
        s.frame();
        const std::vector<QImage> repaint = s.images();
        const long long dRef = differences(repaint[0], reference(s));
        s.forget();
        s.frame();
        const std::vector<QImage> fresh = s.images();
        long long dFresh = 0;
        for (size_t i = 0; i < fresh.size(); ++i) dFresh += differences(fresh[i], repaint[i]);
        std::printf("%s traces: %lld pixels of the section differ from the walk over every trace, %lld of the fresh "
                    "frame from the repaint\n",
                    countName(nt).c_str(), dRef, dFresh);
        ok = ok && dRef == 0 && dFresh == 0;
    }
    return ok;
}

void BM_Frame(benchmark::State& state, long long nt, bool fresh)
{
    Scene& s = *scenes[nt];
    s.frame();
    for (auto _ : state) {
        if (fresh) s.forget();
        s.frame();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    for (long long nt : kCounts) {
        const std::string path = dir.path().toStdString() + "/traces_" + countName(nt) + ".sgy";
        if (!dir.isValid() || vemlorbench::ensureSparse(path, nt).empty()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        scenes[nt] = std::make_unique<Scene>(path);
        if (!scenes[nt]->ok(nt)) {
            std::fprintf(stderr, "%s: not read as %lld traces of %d samples\n", path.c_str(), nt,
                         vemlorbench::kFileNs);
            return 1;
        }
    }
    const bool same = check();
    for (bool fresh : {false, true})
        for (long long nt : kCounts) {
            const std::string name = std::string(fresh ? "fresh_" : "repaint_") + countName(nt);
            benchmark::RegisterBenchmark(name.c_str(), BM_Frame, nt, fresh)->Unit(benchmark::kMillisecond);
        }
    vemlorbench::CpuTimes rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);

    bool missed = false, any = false;
    std::printf("\n%-8s %10s %10s %10s %12s\n", "frame", "1k ms", "100k ms", "10M ms", "10M / 1k");
    for (const char* kind : {"repaint", "fresh"}) {
        auto ms = [&](long long nt) {
            const std::string n = std::string(kind) + "_" + countName(nt);
            return rep.ms.count(n) ? rep.ms[n] : 0.0;
        };
        const double a = ms(1000), b = ms(100000), c = ms(10000000);
        if (a <= 0 || c <= 0) continue;
        const double ratio = c / a;
        std::printf("%-8s %10.3f %10.3f %10.3f %12.2f%s\n", kind, a, b, c, ratio, ratio > 1.5 ? "  ABOVE 1.5" : "");
        missed = missed || ratio > 1.5;
        any = true;
    }
    if (any)
        std::printf("aim: a frame of 10,000,000 traces within 1.5 times one of 1,000 traces: %s\n",
                    missed ? "MISSED (see above)" : "met");
    std::printf("frames %s\n", same ? "equal to the walk over every trace, fresh equal to repainted"
                                    : "DIFFER (see the counts above)");
    scenes.clear();
    benchmark::Shutdown();
    return same ? 0 : 1;
}
