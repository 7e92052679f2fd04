// Section shapes at the far ends of the zoom: a time axis squeezed onto one
// pixel row, and a million time lines or more.
#include "gfx_testutil.h"
#include "gfxobjseissect.h"
#include "gfxsrcseis.h"
#include "sect_testutil.h"

#include <set>
#include <vector>

using namespace gfxtest;

namespace {

const unsigned kBlack = 0xFF000000u;

class FlatSrc : public GfxSrcSeis
{
public:
    FlatSrc(int traces, int samples, float value) : smp((size_t)samples, value), hdr(240)
    {
        nt = traces;
        ns = samples;
        si = 0.004;
    }
    double Tx(double x) override { return x <= 0 || nt <= 1 ? 0 : std::min(x, nt - 1.0); }
    double Tp(int i) override { return i; }
    Ttr Tt(qint64 i) override
    {
        Ttr t;
        if (i < 0 || i >= nt) return t;
        t.hdr = hdr.data();
        t.smp = smp.data();
        t.ns = ns;
        return t;
    }
    std::vector<float> smp;
    std::vector<char> hdr;
};

// Every sample on one row: the row shows the colour of the data (0.5 at gain
// 1 is index 192), in the band of one trace and between many, grey and in
// colour, and nothing else is drawn.
TEST(OneRowSection, DensityRowTakesTheColourOfItsData)
{
    QList<unsigned int> colours;
    for (unsigned i = 0; i < 256; ++i) colours.append(0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 % 256));
    for (int traces : {1, 2, 8, 40})
        for (bool colour : {false, true}) {
            FlatSrc src(traces, 100, 0.5f);
            GfxObjSeisSect sect;
            sect.setSrc(&src);
            sect.setDispWig(false);
            sect.setDispCol(true);
            if (colour) sect.setPal(colours);
            sect.setX1(traces == 1 ? -2 : 0), sect.setX2(traces == 1 ? 2 : traces - 1), sect.setXs(8);
            sect.setY1(0), sect.setY2(0.4), sect.setYs(1);  // 0.4 s on 0.4 mm: one row
            sect.setXo(4), sect.setYo(10);
            Gfx g;
            bind(g, 0, 0, 400, 30);
            paint(sect, g);
            ASSERT_EQ(sect.MapEntries(), 1);
            ASSERT_EQ(sect.MapRows()[0], 10);
            const unsigned want = (colour ? colours[192] : RGB24(192, 192, 192)) | 0xFF000000u;
            const Pixels drawn = nonWhite(g.Image());
            EXPECT_FALSE(drawn.empty()) << traces << " " << colour;
            EXPECT_EQ(drawn, pixelsOf(g.Image(), want)) << traces << " " << colour;
            for (const auto& p : drawn) EXPECT_EQ(p.second, 10) << traces << " " << colour;
        }
}

TEST(OneRowSection, OneEntryMapInTheRasterisers)
{
    std::vector<float> tr(4, 0.5f), other(4, -0.25f);
    int s[] = {2}, r[] = {3};
    int rows[3] = {-1, -1, -1}, idx[3] = {-1, -1, -1};
    Gfx g;
    bind(g, 0, 0, 20, 8);
    g.PrepareColorTrace(s, r, 1, tr.data(), 128.0, 2, 4, rows, idx);
    EXPECT_EQ(rows[1], 3);
    EXPECT_EQ(idx[1], 192);
    EXPECT_EQ(idx[0], -1) << "rows the map does not reach stay as they were";
    EXPECT_EQ(idx[2], -1);

    // The band from the left trace's 192 to the right trace's 96 on row 3.
    g.Draw2ColorTraceTB(2, s, r, 1, tr.data(), 10, s, r, 1, other.data(), 0, 21, 128.0, 0);
    Pixels want;
    for (int x = 2; x <= 9; ++x) want.insert({x, 3});
    EXPECT_EQ(nonWhite(g.Image()), want);
    EXPECT_EQ(raw(g.Image(), 2, 3), RGB24(192, 192, 192));
    const int last = (192 * 65536 + 7 * ((-96 * 65536) / 7)) >> 16;  // the 16.16 step over 7 columns
    EXPECT_EQ(raw(g.Image(), 9, 3), RGB24(last, last, last));
    EXPECT_EQ(raw(g.Image(), 10, 3), 0xFFFFFFFFu) << "the right trace's column is left to the next band";
}

struct LineCase {
    double y2;   // seconds; the step is 1 ms from 0
    double ys;   // millimetres per second, one pixel per millimetre
    int top;     // first exposed row
    int every;   // a line on every row that is a multiple of this
};

// A 1 ms step over 1,000 s and more: a million lines or more. Only the lines
// that fall in the exposed rows are looked at, and all of those are drawn,
// whether they are denser than the rows or several rows apart.
TEST(TimeLines, ExposedRowsGetTheirLinesWhateverTheTotal)
{
    const LineCase cases[] = {
        {999, 200.0 / 999, 0, 1},       // about 5 lines a row
        {1000, 200.0 / 1000, 0, 1},     // the same with 10^6 lines
        {1000, 5000, 2500000, 5},       // a line every 5 rows, the exposed rows half way down
        {4000, 5000, 19999900, 5},      // 4 * 10^6 lines, the last ones on screen
        {1e7, 1000, 123456789, 1},      // 10^10 lines, one a row
    };
    for (const LineCase& c : cases) {
        FlatSrc src(3, 10, 0.0f);
        GfxObjSeisSect sect;
        sect.setSrc(&src);
        sect.setDispWig(false);
        sect.setX1(0), sect.setX2(2), sect.setXs(10);
        sect.setY1(0), sect.setY2(c.y2), sect.setYs(c.ys);
        sect.timeLines = true;
        sect.timeStep = 0.001;
        Gfx g;
        bind(g, 0, c.top, 30, 200);
        paint(sect, g);
        const double lastRow = sect.py(c.y2);
        std::set<int> want, got;
        for (int y = c.top; y < c.top + 200; ++y)
            if (y % c.every == 0 && y <= lastRow) want.insert(y);
        for (int y = 0; y < 200; ++y) {
            int n = 0;
            for (int x = 0; x < 30; ++x) n += raw(g.Image(), x, y) == kBlack;
            if (n == 30) got.insert(c.top + y);
        }
        EXPECT_FALSE(want.empty()) << c.y2;
        EXPECT_EQ(got, want) << c.y2 << " " << c.top;
        EXPECT_EQ(nonWhite(g.Image()).size(), 30 * got.size()) << "whole rows only " << c.y2;
    }
}

}  // namespace
