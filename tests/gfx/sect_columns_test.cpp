// The section's colour bands where many traces share a pixel column: the
// traces of each column are found from the mapping, not by visiting every
// trace, and the bands still equal the walk over every trace in view, on
// sections of millions of traces seen whole, reversed, from either end of
// the positions, cut at the extent's edges and at the canvas', and at one
// to three traces a column, where the columns' rounding decides; and a
// repaint of them converts no trace's indices again.
#include "gfx_testutil.h"
#include "gfxobjseissect.h"
#include "gfxsrcseis.h"
#include "sect_testutil.h"

#include <cstdint>
#include <random>
#include <vector>

using namespace gfxtest;

namespace {

// Traces i at positions i * pm + po, their samples one of 64 random
// patterns picked by a hash of i; every 97th trace has no header. Counts the
// positions asked for.
class ManySrc : public GfxSrcSeis
{
public:
    ManySrc(int traces, int samples, double pm, double po) : pm(pm), po(po)
    {
        nt = traces;
        ns = samples;
        si = 0.004;
        hdr.assign(240, 0);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> a(-1, 1);
        pool.assign(64, std::vector<float>((size_t)ns));
        for (std::vector<float>& p : pool)
            for (float& v : p) v = a(rng);
    }
    double Tx(double x) override
    {
        const double t = (x - po) / pm;
        if (t <= 0 || nt <= 1) return 0;
        return std::min(t, nt - 1.0);
    }
    double Tp(int i) override
    {
        ++positions;
        return i * pm + po;
    }
    Ttr Tt(qint64 i) override
    {
        Ttr t;
        if (i < 0 || i >= nt || i % 97 == 0) return t;
        t.hdr = hdr.data();
        t.smp = pool[(size_t)(((uint64_t)i * 2654435761u) >> 7) % 64].data();
        t.ns = ns;
        return t;
    }
    double pm, po;
    int64_t positions = 0;
    std::vector<char> hdr;
    std::vector<std::vector<float>> pool;
};

struct Case {
    const char* what;
    int traces, samples;
    double pm, po;
    double x1, x2, xs, xo;  // the section's world extent and paper placement
    int ox, w;              // the exposed columns
};

TEST(SectionColumns, BandsEqualTheWalkOverEveryTrace)
{
    // Traces of 40,000 samples leave 512 places for their indices: more
    // traces are drawn than are kept, and the bands must not take one
    // trace's indices for another's.
    const Case cases[] = {
        {"4M traces fitted", 4000000, 60, 1, 0, -1, 4000000, 300.0 / 4000001, 0, 0, 300},
        {"4M traces, axis reversed", 4000000, 60, 1, 0, 4000000, -1, 300.0 / 4000001, 0, 0, 300},
        {"positions falling with the index", 3000000, 60, -0.37, 1e5, 1e5 + 1, 1e5 - 0.37 * 3000000,
         280.0 / 1110001, 3, 0, 290},
        {"extent inside the file, canvas past both its ends", 4000000, 60, 1, 0, 1234567.3, 2345678.9,
         250.0 / 1111111.6, 30, -20, 330},
        {"canvas inside the extent", 4000000, 60, 1, 0, -1, 4000000, 3000.0 / 4000001, 0, 1700, 200},
        {"a few traces a column", 750, 60, 1, 0, -1, 750, 300.0 / 751, 0, 0, 300},
        {"one trace a column, on the half pixels", 300, 60, 1, 0, 0, 299, 1, 0.5, 0, 301},
        {"just over one column a trace", 290, 60, 1, 0, -1, 290, 1.02, 0, 0, 300},
        {"more columns than kept traces", 2000000, 40000, 1, 0, -1, 2000000, 1500.0 / 2000001, 0, 0, 1500},
        {"more traces than kept, a column each", 1200, 40000, 1, 0, -1, 1200, 1.25, 0, 0, 1502},
    };
    for (const Case& c : cases) {
        ManySrc src(c.traces, c.samples, c.pm, c.po);
        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(false);
        sect.setDispCol(true);
        sect.setX1(c.x1), sect.setX2(c.x2), sect.setXs(c.xs), sect.setXo(c.xo);
        sect.setY1(0), sect.setY2(0.24), sect.setYs(400), sect.setYo(2);
        sect.pxScaleX = sect.pxScaleY = 1.0;
        Gfx fast, ref;
        bind(fast, c.ox, 0, c.w, 110);
        bind(ref, c.ox, 0, c.w, 110);
        place(sect, fast);
        sect.DoPreset();
        src.positions = 0;
        sect.DoDraw();
        const int64_t asked = src.positions;
        place(sect, ref);
        bandsOneByOne(sect, src, ref, sect.Gc() * 128.0);
        EXPECT_EQ(differences(fast.Image(), ref.Image()), 0) << c.what;
        EXPECT_GT(nonWhite(fast.Image()).size(), (size_t)(c.w * 50)) << c.what;
        // A few dozen positions a column at most, however many traces it has.
        EXPECT_LE(asked, 64 * (int64_t)c.w) << c.what;
        if (c.samples > 60) continue;
        // The traces of the columns, far apart, keep their palette indices
        // each in a place of its own: the repaint converts none anew.
        const int64_t converted = sect.DensityIndices().conversions();
        const QImage once = fast.Image().copy();
        bind(fast, c.ox, 0, c.w, 110);
        place(sect, fast);
        sect.DoDraw();
        EXPECT_EQ(sect.DensityIndices().conversions(), converted) << c.what;
        EXPECT_EQ(differences(fast.Image(), once), 0) << c.what;
    }
}

}  // namespace
