// The section's colour bands from palette indices kept between paints:
// every paint of a section object that lives through zooms, partial
// exposes, gain and palette changes, invalidated data and a selected trace
// equals a fresh drawing band by band; the indices follow the data through
// the file's invalidation; the kept memory is bounded; the vector kernels
// give what the plain ones give.
#include "gfx_testutil.h"
#include "gfxdensity.h"
#include "gfxobjseissect.h"
#include "gfxsrcfile.h"
#include "gfxsrcseis.h"
#include "sect_testutil.h"
#include "sgyfile.h"

#include <QTemporaryDir>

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

class VarSrc : public GfxSrcSeis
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
        ++reads;
        if (tr.hdr.empty()) return t;
        t.hdr = tr.hdr.data();
        t.smp = tr.smp.data();
        t.ns = (int)tr.smp.size();
        t.dly = tr.dly;
        return t;
    }
    void setShape(int n, int samples, double interval)
    {
        nt = n;
        ns = samples;
        si = interval;
        traces.assign((size_t)n, Trace());
    }
    std::vector<Trace> traces;
    double pm = 1, po = 0;
    int reads = 0;
};

// The colour bands of sect drawn one by one with Draw2ColorTraceTB from the
// source's samples, then everything else the section draws on top of them.
void reference(GfxObjSeisSect& sect, VarSrc& s, Gfx& g, const QList<unsigned int>& pal)
{
    place(sect, g);
    g.SetPalette(pal);
    if (sect.DispCol() && s.Nt() > 1) bandsOneByOne(sect, s, g, sect.Gc() * 128.0);
    // Wiggles, the selected trace and time lines from a twin without bands.
    GfxObjSeisSect twin;
    twin.setSrc(&s);
    twin.setX1(sect.X1()), twin.setX2(sect.X2()), twin.setXs(sect.Xs()), twin.setXo(sect.Xo());
    twin.setY1(sect.Y1()), twin.setY2(sect.Y2()), twin.setYs(sect.Ys()), twin.setYo(sect.Yo());
    twin.pxScaleX = sect.pxScaleX, twin.pxScaleY = sect.pxScaleY;
    twin.copySettings(&sect);
    twin.setDispCol(false);
    twin.selTrace = sect.selTrace;
    twin.timeLines = sect.timeLines;
    twin.timeStep = sect.timeStep;
    paint(twin, g);
}

void randomTraces(VarSrc& src, std::mt19937& rng, int nt, int ns)
{
    std::uniform_real_distribution<double> u(0, 1);
    src.setShape(nt, ns, 0.004);
    for (Trace& tr : src.traces) {
        if (u(rng) > 0.04) tr.hdr.assign(240, 0);
        tr.smp.resize(u(rng) < 0.1 ? (size_t)(u(rng) * ns) : (size_t)ns);
        tr.dly = u(rng) < 0.1 ? (int)(u(rng) * 40) - 10 : 0;
        for (float& v : tr.smp) v = (float)(u(rng) * 2 - 1);
        if (!tr.smp.empty() && u(rng) < 0.05) tr.smp[(size_t)(u(rng) * tr.smp.size())] = std::nanf("");
    }
}

// One section object painted again and again while its world changes as a
// user's would; each paint against a fresh band-by-band drawing, with every
// form of the kernels.
TEST(DensityCache, EveryPaintOfALivingSectionEqualsAFreshDrawing)
{
    QList<unsigned int> colours;
    for (unsigned i = 0; i < 256; ++i) colours.append(0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 % 256));
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0, 1);
    int paints = 0, drawn = 0, reused = 0;
    // A quarter of the sections in the plain forms, the others in turn in
    // each vector form, 45 of them a form.
    std::vector<density::Forms> vectorForms = densityForms();
    vectorForms.erase(vectorForms.begin());
    const int sections = 60 * (int)std::max<size_t>(vectorForms.size(), 1);
    size_t turn = 0;
    for (int it = 0; it < sections; ++it) {
        const bool plain = it % 4 == 3 || vectorForms.empty();
        density::forceForms(plain ? density::Forms::Plain : vectorForms[turn++ % vectorForms.size()]);
        VarSrc src;
        const int nt = 2 + (int)(u(rng) * (it % 3 == 0 ? 600 : 80)), ns = 2 + (int)(u(rng) * 250);
        randomTraces(src, rng, nt, ns);
        src.pm = u(rng) < 0.2 ? -1 : 1;
        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(it % 5 == 0);
        sect.setDispCol(true);
        sect.setWFill(1);
        sect.setWLcolor(0xFF000000u), sect.setWFcolor(0xFF202020u), sect.setSLcolor(0xFFFF0000u);
        QList<unsigned int> pal;
        double x1 = -2 + u(rng) * nt * 0.3, x2 = x1 + (u(rng) * 1.2 + 0.05) * nt;
        if (src.pm < 0) x1 = -x1, x2 = -x2;
        if (u(rng) < 0.25) std::swap(x1, x2);
        sect.setX1(x1), sect.setX2(x2);
        sect.setXs(std::exp(std::log(0.3) + u(rng) * std::log(60.0)));
        double y1 = (u(rng) - 0.2) * ns * 0.004, y2 = y1 + (0.05 + u(rng)) * ns * 0.004;
        if (u(rng) < 0.2) std::swap(y1, y2);
        sect.setY1(y1), sect.setY2(y2);
        sect.setYs(150 * std::exp(std::log(0.05) + u(rng) * std::log(400.0)) / std::fabs(y2 - y1));
        sect.pxScaleX = sect.pxScaleY = 1.0;
        int ox = 0, oy = 0, w = 40 + (int)(u(rng) * 220), h = 20 + (int)(u(rng) * 160);
        Gfx g;  // one canvas through all paints, as a view keeps it
        for (int step = 0; step < 12; ++step) {
            const double what = u(rng);
            const char* action = step == 0       ? "first"
                                 : what < 0.2   ? "expose"
                                 : what < 0.35  ? "zoom"
                                 : what < 0.45  ? "gain"
                                 : what < 0.55  ? "palette"
                                 : what < 0.65  ? "data"
                                 : what < 0.75  ? "selected"
                                 : what < 0.8   ? "lines"
                                                : "repaint";
            if (step == 0) {
            } else if (what < 0.2) {  // an expose of another part of the view
                ox = (int)(u(rng) * 60) - 20, oy = (int)(u(rng) * 60) - 20;
                w = 10 + (int)(u(rng) * 220), h = 5 + (int)(u(rng) * 160);
            } else if (what < 0.35) {  // zoom in or out in time or across
                if (u(rng) < 0.5)
                    sect.setYs(sect.Ys() * (0.4 + u(rng) * 2));
                else
                    sect.setXs(sect.Xs() * (0.4 + u(rng) * 2));
            } else if (what < 0.45) {
                sect.setGc(u(rng) < 0.1 ? 1e3 : 0.2 + u(rng) * 3);
            } else if (what < 0.55) {
                pal = pal.isEmpty() ? colours : QList<unsigned int>();
                sect.setPal(pal);
            } else if (what < 0.65) {  // the data change and say so
                const size_t t = (size_t)(u(rng) * nt);
                for (float& v : src.traces[t].smp) v = (float)(u(rng) * 2 - 1);
                src.traces[t].dly = u(rng) < 0.3 ? (int)(u(rng) * 20) - 5 : 0;
                src.Invalidate();
            } else if (what < 0.75) {
                sect.selTrace = (int)(u(rng) * (nt + 2)) - 1;
            } else if (what < 0.8) {
                sect.timeLines = !sect.timeLines;
                sect.timeStep = 0.01 + u(rng) * 0.2;
            }  // otherwise a plain repaint
            Gfx ref;
            bind(g, ox, oy, w, h);
            bind(ref, ox, oy, w, h);
            if (u(rng) < 0.25) {  // a clip box, as the view sets one around the section
                const int a = ox + (int)(u(rng) * w), b = ox + (int)(u(rng) * w);
                const int c = oy + (int)(u(rng) * h), d = oy + (int)(u(rng) * h);
                g.SetTrim(a, b, c, d);
                ref.SetTrim(a, b, c, d);

            }
            const int64_t before = sect.DensityIndices().conversions();
            paint(sect, g);
            reused += sect.DensityIndices().conversions() == before;
            reference(sect, src, ref, pal);
            g.ClrTrim();  // as a view's paint leaves it
            ASSERT_EQ(differences(g.Image(), ref.Image()), 0) << "case " << it << " paint " << step << " after " << action;
            ++paints;
            drawn += !nonWhite(g.Image()).empty();
        }
    }
    density::forceForms(density::widestForms());
    EXPECT_EQ(paints, sections * 12);
    EXPECT_GT(drawn, paints / 2);
    EXPECT_GT(reused, paints / 4) << "repaints convert no trace";
}

// A grey density display of a source on a canvas of its own; centre() paints
// it and gives the pixel at the middle of the canvas.
struct GreyView {
    GfxObjSeisSect sect;
    Gfx g;
    int w, h;
    GreyView(GfxSrcSeis* src, double x2, double xs, double y2, double ys, int width, int height) : w(width), h(height)
    {
        sect.setSrc(src);
        sect.setDispWig(false);
        sect.setDispCol(true);
        sect.setX1(0), sect.setX2(x2), sect.setXs(xs);
        sect.setY1(0), sect.setY2(y2), sect.setYs(ys);
    }
    unsigned centre()
    {
        bind(g, 0, 0, w, h);
        paint(sect, g);
        return raw(g.Image(), w / 2, h / 2);
    }
};

// What a repaint, a gain change and an invalidation cost in trace reads
// and conversions, and what they show.
TEST(DensityCache, RepaintsReadNothingGainAndInvalidationConvertAnew)
{
    VarSrc src;
    src.setShape(50, 40, 0.004);
    for (Trace& tr : src.traces) {
        tr.hdr.assign(240, 0);
        tr.smp.assign(40, 0.25f);
    }
    GreyView v(&src, 49, 4, 0.16, 500, 200, 80);
    GfxObjSeisSect& sect = v.sect;
    auto frame = [&]() { return v.centre(); };
    EXPECT_EQ(frame(), RGB24(160, 160, 160)) << "0.25 at gain 128";
    const int64_t converted = sect.DensityIndices().conversions();
    EXPECT_GE(converted, 50);
    const int reads = src.reads;
    EXPECT_EQ(frame(), RGB24(160, 160, 160));
    EXPECT_EQ(src.reads, reads) << "a repaint reads no trace";
    EXPECT_EQ(sect.DensityIndices().conversions(), converted);

    sect.setGc(2);
    EXPECT_EQ(frame(), RGB24(192, 192, 192));
    EXPECT_GE(sect.DensityIndices().conversions(), 2 * converted);

    for (Trace& tr : src.traces) tr.smp.assign(40, -0.5f);
    src.Invalidate();
    EXPECT_EQ(frame(), RGB24(0, 0, 0)) << "-0.5 at gain 256 is index 0";

    VarSrc other;  // another source at once
    other.setShape(50, 40, 0.004);
    for (Trace& tr : other.traces) {
        tr.hdr.assign(240, 0);
        tr.smp.assign(40, 0.125f);
    }
    sect.setSrc(&other);
    EXPECT_EQ(frame(), RGB24(160, 160, 160));
}

// A canvas that served one section and then another (a view whose section
// was replaced) shows the second one's data, whatever the first one kept.
TEST(DensityCache, ACanvasServingAnotherSectionShowsItsData)
{
    Gfx g;
    for (float value : {0.25f, -0.5f, 0.25f}) {
        VarSrc src;
        src.setShape(50, 40, 0.004);
        for (Trace& tr : src.traces) {
            tr.hdr.assign(240, 0);
            tr.smp.assign(40, value);
        }
        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(false);
        sect.setDispCol(true);
        sect.setX1(0), sect.setX2(49), sect.setXs(4);
        sect.setY1(0), sect.setY2(0.16), sect.setYs(500);
        bind(g, 0, 0, 200, 80);
        paint(sect, g);
        const int idx = value > 0 ? 160 : 64;
        EXPECT_EQ(raw(g.Image(), 100, 40), RGB24(idx, idx, idx)) << value;
    }
}

// The section over a real file: the processing hook changes the samples that
// enter the trace cache; emptying the cache and invalidating the file (what
// the main window does when a processing setting changes) shows the newly
// processed traces.
TEST(DensityCache, FileInvalidationShowsReprocessedTraces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("flat.sgy");
    ASSERT_TRUE(writeSegy(path, std::vector<std::vector<float>>(30, std::vector<float>(50, 0.25f)), 4000));
    SgyFile file;
    file.name = path.toStdString();
    file.setActive(true);
    ASSERT_EQ(file.Nt(), 30);
    float factor = 1;
    QObject::connect(&file, &SeisFile::execProc, [&](SeisFile*, int ns, double, float* smp) {
        for (int k = 0; k < ns; ++k) smp[k] *= factor;
    });
    GfxSrcFile src;
    src.setSfile(&file);
    GreyView v(&src, 29, 5, 0.2, 400, 150, 80);
    auto frame = [&]() { return v.centre(); };
    EXPECT_EQ(frame(), RGB24(160, 160, 160));
    factor = -2;
    EXPECT_EQ(frame(), RGB24(160, 160, 160)) << "the traces in the cache are as they were processed";
    file.cache.Reset();
    file.Invalidate();
    EXPECT_EQ(frame(), RGB24(64, 64, 64)) << "-0.5 at gain 128";
    src.setSfile(nullptr);
}

// Indices are kept for at most 2048 traces and about 32 MB; long traces get
// fewer places.
TEST(DensityCache, KeptIndicesAreBounded)
{
    struct Case {
        int traces, samples;
        size_t places;
    } cases[] = {{5000, 20, 2048}, {300, 60000, 512}};
    for (const Case& c : cases) {
        VarSrc src;
        src.setShape(c.traces, c.samples, 0.001);
        for (Trace& tr : src.traces) {
            tr.hdr.assign(240, 0);
            tr.smp.assign((size_t)c.samples, 0.1f);
        }
        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(false);
        sect.setDispCol(true);
        sect.setY1(0), sect.setY2(c.samples * 0.001), sect.setYs(50.0 / (c.samples * 0.001));
        Gfx g;
        for (int x0 = 0; x0 < c.traces; x0 += 400) {  // scrolled across the whole file
            sect.setX1(x0), sect.setX2(x0 + 399), sect.setXs(1);
            bind(g, 0, 0, 400, 50);
            paint(sect, g);
            ASSERT_FALSE(nonWhite(g.Image()).empty());
        }
        EXPECT_EQ(sect.DensityIndices().places(), c.places);
        EXPECT_LE(sect.DensityIndices().bytes(), c.places * (size_t)c.samples);
        EXPECT_LE(sect.DensityIndices().bytes(), DensityIndexCache::kBudget);
    }
}

// Long traces seen whole on a few rows: their indices are taken at the map's
// samples alone, as many as its entries, and the bands equal those drawn
// trace by trace; a repaint converts nothing, a zoom takes them anew.
TEST(DensityCache, FarZoomedOutTracesTakeTheirIndicesAtTheMapAlone)
{
    std::mt19937 rng(7);
    VarSrc src;
    randomTraces(src, rng, 40, 200000);
    GfxObjSeisSect sect;
    sect.setSrc(&src);
    sect.setDispWig(false);
    sect.setDispCol(true);
    sect.setX1(-1), sect.setX2(40), sect.setXs(300.0 / 41);
    sect.setY1(0), sect.setY2(200000 * 0.004), sect.setYs(60 / (200000 * 0.004));
    Gfx g, ref;
    for (int zoom = 0; zoom < 2; ++zoom) {
        SCOPED_TRACE(zoom);
        if (zoom) sect.setYs(sect.Ys() * 3);
        const int64_t before = sect.DensityIndices().conversions();
        bind(g, 0, 0, 300, 60);
        paint(sect, g);
        EXPECT_GE(sect.DensityIndices().conversions(), before + 30) << "the new map takes new indices";
        bind(ref, 0, 0, 300, 60);
        reference(sect, src, ref, QList<unsigned int>());
        ASSERT_FALSE(nonWhite(g.Image()).empty());
        EXPECT_EQ(differences(g.Image(), ref.Image()), 0);
        EXPECT_LE(sect.DensityIndices().bytes(), 40 * (size_t)sect.MapEntries());
        const int64_t converted = sect.DensityIndices().conversions();
        paint(sect, g);
        EXPECT_EQ(sect.DensityIndices().conversions(), converted) << "a repaint converts nothing";
        EXPECT_EQ(differences(g.Image(), ref.Image()), 0);
    }
}

// The indices of a run of samples, a few at a time, equal the scalar rule,
// also next to the halves where float and double may round apart, for gains
// over the whole range.
TEST(DensityKernels, IndexRunEqualsTheScalarRule)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    const double gains[] = {128, 1.0, 0.1, 1e-3, 255.0 / 3, 1e6, 1e20, 1e-31, 1e31, -40, 0,
                            std::numeric_limits<double>::infinity(), std::nan("")};
    std::vector<float> amp(4099);
    std::vector<uint8_t> out(amp.size());
    int halves = 0;
    for (double gain : gains)
        for (int round = 0; round < 20; ++round) {
            for (size_t i = 0; i < amp.size(); ++i) {
                const double pick = u(rng);
                if (pick < 0.3 && std::isfinite(gain) && gain != 0) {
                    // Next to a half: (m + 0.5) / gain, nudged by a few ulps.
                    const double m = std::floor(u(rng) * 300) - 150;
                    float a = (float)((m + 0.5) / gain);
                    for (int k = (int)(u(rng) * 7) - 3; k != 0; k += k > 0 ? -1 : 1)
                        a = std::nextafter(a, k > 0 ? INFINITY : -INFINITY);
                    amp[i] = a;
                    ++halves;
                } else if (pick < 0.32) {
                    amp[i] = pick < 0.31 ? std::nanf("") : (pick < 0.315 ? INFINITY : -INFINITY);
                } else {
                    amp[i] = (float)((u(rng) * 2 - 1) * std::exp(u(rng) * 10 - 5));
                }
            }
            for (density::Forms f : densityForms()) {
                density::forceForms(f);
                colourIndexRun(amp.data(), amp.size(), gain, out.data());
                for (size_t i = 0; i < amp.size(); ++i)
                    ASSERT_EQ(out[i], colourIndex(amp[i], gain))
                        << amp[i] << " at " << gain << " in the " << density::formsName(f) << " forms";
            }
        }
    density::forceForms(density::widestForms());
    EXPECT_GT(halves, 10000);
}

// The result of run() (a vector) in every vector form this processor has
// equals the plain forms' one.
template <class Run>
void expectEveryFormGivesThePlainResult(const char* what, Run run)
{
    density::forceForms(density::Forms::Plain);
    const auto plain = run();
    for (density::Forms f : densityForms()) {
        if (f == density::Forms::Plain) continue;
        density::forceForms(f);
        ASSERT_EQ(run(), plain) << what << " in the " << density::formsName(f) << " forms";
    }
    density::forceForms(density::widestForms());
}

// The sweep's kernels in each vector form against their plain forms on
// random input.
TEST(DensityKernels, VectorFormsEqualThePlainOnes)
{
    if (densityForms().size() < 2) GTEST_SKIP() << "no vector forms on this CPU";
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 50; ++round) {
        const size_t n = 1 + (size_t)byte(rng) * 3, ncols = 16 * (1 + byte(rng) % 5);
        std::vector<std::vector<uint8_t>> cols(ncols, std::vector<uint8_t>(n));
        std::vector<const uint8_t*> ptr;
        for (auto& c : cols) {
            for (uint8_t& v : c) v = (uint8_t)byte(rng);
            ptr.push_back(c.data());
        }
        std::vector<uint8_t> t;
        ASSERT_NO_FATAL_FAILURE(expectEveryFormGivesThePlainResult("transpose", [&] {
            t.assign(n * ncols + 64, 0);
            density::transpose(ptr.data(), ncols, n, t.data(), ncols);
            return t;
        })) << n << " x " << ncols;
        ASSERT_EQ(t[1 * ncols + 3], cols[3][1]);

        std::vector<uint8_t> off(511), ra(n), rb(n);
        for (uint8_t& v : off) v = (uint8_t)byte(rng);
        for (size_t i = 0; i < n; ++i) ra[i] = (uint8_t)byte(rng), rb[i] = (uint8_t)byte(rng);
        ASSERT_NO_FATAL_FAILURE(expectEveryFormGivesThePlainResult("step row", [&] {
            std::vector<uint8_t> o(n);
            density::stepRow(ra.data(), rb.data(), off.data(), n, o.data());
            return o;
        })) << n;

        // Chunks of full, partial and empty masks, one writing over another.
        std::vector<uint8_t> row(256 + 64), perm(64 * 5);
        for (uint8_t& v : row) v = (uint8_t)byte(rng);
        std::vector<density::PickChunk> chunks;
        for (int k = 0; k < 5; ++k) {
            uint64_t mask = 0;
            for (int i = 0; i < 64; ++i) {
                perm[64 * k + i] = (uint8_t)(byte(rng) % 64);
                if (byte(rng) < 200) mask |= (uint64_t)1 << i;
            }
            const uint64_t masks[] = {~(uint64_t)0, mask, mask & 0xFFFFFFFFu, mask << 32, 0};
            chunks.push_back({(int64_t)(k * 61 - (k == 4) * 90), (int64_t)byte(rng), masks[k]});
        }
        std::vector<uint8_t> picked;
        ASSERT_NO_FATAL_FAILURE(expectEveryFormGivesThePlainResult("pick", [&] {
            picked.assign(300, 7);
            density::pickColumns(row.data(), chunks.data(), perm.data(), chunks.size(), picked.data());
            return picked;
        }));
        ASSERT_EQ(picked[5], row[(size_t)chunks[0].base + perm[5]]);

        for (bool grey : {true, false}) {
            unsigned pal[256];
            for (unsigned i = 0; i < 256; ++i) pal[i] = grey ? RGB24(i, i, i) : (unsigned)byte(rng) * 0x10203u;
            density::Palette p;
            density::preparePalette(pal, p);
            ASSERT_EQ(p.grey, grey);
            std::vector<uint8_t> idx(n);
            for (uint8_t& v : idx) v = (uint8_t)byte(rng);
            std::vector<uint64_t> mask((n + 63) / 64);
            for (uint64_t& m : mask) m = ((uint64_t)byte(rng) << 56) ^ ((uint64_t)byte(rng) * 0x0101010101ull);
            for (bool masked : {false, true}) {
                std::vector<uint32_t> x;
                ASSERT_NO_FATAL_FAILURE(expectEveryFormGivesThePlainResult("paint", [&] {
                    x.assign(n, 1);
                    density::paintIndices(idx.data(), n, p, masked ? mask.data() : nullptr, x.data());
                    return x;
                })) << grey << " " << masked;
                if (!masked) {
                    ASSERT_EQ(x[0], pal[idx[0]] | 0xFF000000u);
                }
            }
        }
    }
}

}  // namespace
