// The section's one-pass colour bands against the bands drawn one by one
// with Draw2ColorTraceTB (itself checked against the literal stepping), on
// random geometries: trace spacings from a fraction of a pixel to many
// pixels, zoomed in and out in time, reversed axes, canvas offsets, trims,
// traces without header, with delays, short or holding NaN; in every form
// of the sweep's kernels this processor has.
#include "gfx_testutil.h"
#include "gfxobjseissect.h"
#include "gfxsrcseis.h"
#include "sect_testutil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace gfxtest;

namespace {

struct Trace {
    std::vector<float> smp;
    std::vector<char> hdr;
    int dly = 0;
};

class RandomSrc : public GfxSrcSeis
{
public:
    double Tx(double x) override
    {
        const double t = (x - po) / pm;
        if (t <= 0 || nt <= 1) return 0;
        return std::min(t, nt - 1.0);
    }
    double Tp(int i) override { return i * pm + po; }
    Ttr Tt(qint64 i) override
    {
        Ttr t;
        if (i < 0 || i >= nt) return t;
        Trace& tr = traces[(size_t)i];
        if (tr.hdr.empty()) return t;
        t.hdr = tr.hdr.data();
        t.smp = tr.smp.data();
        t.ns = (int)tr.smp.size();
        t.dly = tr.dly;
        return t;
    }
    void setShape(int traces, int samples, double interval)
    {
        nt = traces;
        ns = samples;
        si = interval;
    }
    std::vector<Trace> traces;
    double pm = 1, po = 0;
};

void place(GfxObjSeisSect& sect, Gfx& g)
{
    sect.gfx = &g;
    sect.canvasLeft = g.OriginX(), sect.canvasTop = g.OriginY();
    sect.canvasWidth = g.Width(), sect.canvasHeight = g.Height();
    sect.canvasRight = sect.canvasLeft + sect.canvasWidth;
    sect.canvasBottom = sect.canvasTop + sect.canvasHeight;
}

TEST(DensityPass, MatchesTheBandsDrawnOneByOne)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QList<unsigned int> colours;
    for (unsigned i = 0; i < 256; ++i) colours.append(0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 % 256));
    int drawn = 0;
    for (int it = 0; it < 300; ++it) {
        RandomSrc src;
        const int nt = 2 + (int)(u(rng) * (it % 4 == 0 ? 400 : 60));  // one trace takes its own path
        const int ns = 1 + (int)(u(rng) * 300);
        const double si = 0.004;
        src.setShape(nt, ns, si);
        src.pm = u(rng) < 0.2 ? -1 : 1;
        src.traces.resize((size_t)nt);
        for (Trace& tr : src.traces) {
            const bool hole = u(rng) < 0.05, shortTrace = u(rng) < 0.1;
            if (!hole) tr.hdr.assign(240, 0);
            tr.smp.resize(shortTrace ? (size_t)(u(rng) * ns) : (size_t)ns);
            tr.dly = u(rng) < 0.1 ? (int)(u(rng) * 40) - 10 : 0;
            const double scale = u(rng) < 0.1 ? 1e6 : 1.0;
            for (float& v : tr.smp) v = (float)((u(rng) * 2 - 1) * scale);
            if (!tr.smp.empty() && u(rng) < 0.1) tr.smp[(size_t)(u(rng) * tr.smp.size())] = nan;
        }

        Gfx ref;
        const int ox = (int)(u(rng) * 20) - 10, oy = (int)(u(rng) * 20) - 10;
        const int w = 20 + (int)(u(rng) * 200), h = 10 + (int)(u(rng) * 150);
        bind(ref, ox, oy, w, h);
        const bool trim = it % 3 == 0;
        int trimBox[4] = {};
        if (trim) {
            trimBox[0] = ox + (int)(u(rng) * w), trimBox[1] = ox + (int)(u(rng) * w);
            trimBox[2] = oy + (int)(u(rng) * h), trimBox[3] = oy + (int)(u(rng) * h);
            ref.SetTrim(trimBox[0], trimBox[1], trimBox[2], trimBox[3]);
        }

        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(false);
        sect.setDispCol(true);
        const double gc = it % 5 == 0 ? 1e3 : 0.2 + u(rng) * 3;
        sect.setGc(gc);
        if (it % 2) sect.setPal(colours);
        // Traces from a third of a pixel to 30 pixels apart, seen from either
        // end; the time axis from a twentieth of the canvas height to 20
        // heights.
        double x1 = -2 + u(rng) * nt * 0.3, x2 = x1 + (u(rng) * 1.2 + 0.05) * nt;
        if (src.pm < 0) x1 = -x1, x2 = -x2;
        const bool flipX = u(rng) < 0.2, flipY = u(rng) < 0.2;
        sect.setX1(flipX ? x2 : x1);
        sect.setX2(flipX ? x1 : x2);
        sect.setXs(std::exp(std::log(0.3) + u(rng) * std::log(100.0)));
        sect.setXo(u(rng) * 20 - 5);
        const double y1 = (u(rng) - 0.2) * ns * si, y2 = y1 + (0.05 + u(rng)) * ns * si;
        sect.setY1(flipY ? y2 : y1);
        sect.setY2(flipY ? y1 : y2);
        sect.setYs(h * std::exp(std::log(0.05) + u(rng) * std::log(400.0)) / (y2 - y1));
        sect.setYo(u(rng) * 20 - 5);
        sect.pxScaleX = sect.pxScaleY = 1.0;

        // The same section in every form of the kernels, each on a canvas
        // of its own and from indices converted anew.
        std::vector<QImage> drawings;
        for (density::Forms f : densityForms()) {
            density::forceForms(f);
            src.Invalidate();
            Gfx fast;
            bind(fast, ox, oy, w, h);
            if (trim) fast.SetTrim(trimBox[0], trimBox[1], trimBox[2], trimBox[3]);
            place(sect, fast);
            sect.DoPreset();
            sect.DoDraw();
            drawings.push_back(fast.Image().copy());
        }
        density::forceForms(density::widestForms());
        ref.SetPalette(it % 2 ? colours : QList<unsigned int>());
        place(sect, ref);
        bandsOneByOne(sect, src, ref, gc * 128.0);
        for (size_t k = 0; k < drawings.size(); ++k)
            ASSERT_EQ(differences(drawings[k], ref.Image()), 0)
                << "case " << it << ", " << density::formsName(densityForms()[k]) << " forms";
        drawn += !nonWhite(ref.Image()).empty();
    }
    EXPECT_GT(drawn, 200) << "most cases draw something";
}

// Many traces per pixel column and a one-entry map (all samples on one row)
// are the shapes the random cases meet least often.
TEST(DensityPass, DenseTracesAndAOneRowMap)
{
    struct Case {
        int traces, samples;
        double xs, ys;
    } cases[] = {
        {3000, 200, 0.07, 400},  // about 14 traces per column
        {500, 400, 0.96, 250},   // just under one column per trace
        {40, 300, 2.5, 0.01},    // every sample on row 0
        {40, 2, 6, 3000},        // two samples, segments taller than the canvas
    };
    for (const Case& c : cases)
        for (density::Forms f : densityForms()) {
            density::forceForms(f);
            RandomSrc src;
            src.setShape(c.traces, c.samples, 0.004);
            src.traces.resize((size_t)c.traces);
            std::mt19937 rng(c.traces);
            std::uniform_real_distribution<float> a(-1, 1);
            for (Trace& tr : src.traces) {
                tr.hdr.assign(240, 0);
                tr.smp.resize((size_t)c.samples);
                for (float& v : tr.smp) v = a(rng);
            }
            Gfx fast, ref;
            bind(fast, 0, 0, 220, 120);
            bind(ref, 0, 0, 220, 120);
            GfxObjSeisSect sect;
            sect.setSrc(&src);
            sect.setDispWig(false);
            sect.setDispCol(true);
            sect.setX1(0), sect.setX2(c.traces - 1), sect.setXs(c.xs);
            sect.setY1(0), sect.setY2(c.samples * 0.004), sect.setYs(c.ys);
            place(sect, fast);
            sect.DoPreset();
            sect.DoDraw();
            place(sect, ref);
            bandsOneByOne(sect, src, ref, 128.0);
            EXPECT_EQ(differences(fast.Image(), ref.Image()), 0)
                << c.traces << " " << c.xs << " " << c.ys << ", " << density::formsName(f) << " forms";
            EXPECT_FALSE(nonWhite(fast.Image()).empty()) << c.traces << " " << c.xs << " " << c.ys;
        }
    density::forceForms(density::widestForms());
}

}  // namespace
