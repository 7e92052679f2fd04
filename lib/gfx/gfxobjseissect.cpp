#include "gfxobjseissect.h"

#include "gfx.h"
#include "gfxsrcseis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using i128 = __int128;

inline int64_t ceilDiv(i128 a, i128 b)  // b > 0
{
    i128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return (int64_t)q;
}

// A map longer than this cannot come from a sane geometry (it would need
// more samples and more rows than any view holds); it is left empty.
const int64_t kMaxMapEntries = int64_t(1) << 24;

inline bool usable(double v) { return std::isfinite(v) && v != 0; }

// The line of samples l..m against rows C..E stepped as Bresenham() steps it,
// keeping the first sample of every row: zoomed out (more samples than rows)
// one entry per row, zoomed in one entry per sample at the row where the line
// steps to it, the last at row E. After n major steps the minor axis has
// stepped floor((2nM + N) / (2N)) times, so the k-th minor step comes at
// major step ceil((2Nk - N) / (2M)); the map is built from those steps alone,
// in time and memory proportional to its length.
int buildMap(int64_t l, int64_t C, int64_t m, int64_t E, std::vector<int>& S, std::vector<int>& R)
{
    const int64_t dx = m - l, dy = E - C;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = 2 * std::llabs(dy) < 2 * std::llabs(dx);
    const int64_t N = xMajor ? std::llabs(dx) : std::llabs(dy), M = xMajor ? std::llabs(dy) : std::llabs(dx);
    if (M + 1 > kMaxMapEntries) return 0;
    S.assign((size_t)(M + 1), 0);
    R.assign((size_t)(M + 1), 0);
    S[0] = (int)l;
    R[0] = (int)C;
    for (int64_t k = 1; k <= M; ++k) {
        const int64_t n = ceilDiv((i128)2 * N * k - N, (i128)2 * M);
        S[(size_t)k] = (int)(xMajor ? l + sx * n : l + sx * k);
        R[(size_t)k] = (int)(xMajor ? C + sy * k : C + sy * n);
    }
    if (!xMajor) R[(size_t)M] = (int)E;
    // Rows now change at every entry; keep the rule explicit all the same.
    int kept = 1;
    for (int64_t k = 1; k <= M; ++k)
        if (R[(size_t)k] != R[(size_t)k - 1]) {
            S[(size_t)kept] = S[(size_t)k];
            R[(size_t)kept] = R[(size_t)k];
            ++kept;
        }
    return kept;
}

// The colour bands between neighbouring traces of distinct columns: from
// trace prev on, each trace j of ja..jb whose column col(j) differs from
// that of the chain's last trace makes a band from that trace to j, handed
// to band(trace, its column, j, column of j). Traces run one way across the
// section, so the traces of one column follow each other: where many share
// a column, the first one past it is found by doubling steps and bisection,
// and the work goes with the columns in view rather than the traces. A NaN
// column differs from every other, NaN included, as in a walk over every
// trace; only infinite positions give one, and by the same order they lie
// at the ends of the range, never inside a run.
template <class Col, class Band>
void columnBands(int64_t prev, int64_t ja, int64_t jb, const Col& col, const Band& band)
{
    double p = col(prev);
    int64_t j = ja;
    while (j <= jb) {
        const double q = col(j);
        if (q != p) {
            band(prev, p, j, q);
            prev = j;
            p = q;
            ++j;
            continue;
        }
        // Trace j shares the column of the chain's last trace: find the first
        // trace after it that does not.
        int64_t same = j, other = jb + 1;
        for (int64_t step = 1; same + step <= jb; step *= 2) {
            if (col(same + step) != p) {
                other = same + step;
                break;
            }
            same += step;
        }
        while (other - same > 1) {
            const int64_t mid = same + (other - same) / 2;
            (col(mid) == p ? same : other) = mid;
        }
        j = other;
    }
}

}  // namespace

GfxObjSeisSect::GfxObjSeisSect(QObject* parent) : GfxObjSeis(parent) {}

void GfxObjSeisSect::SrcChanged()
{
    GfxObjSeis::SrcChanged();
    indexCache.clear();
}

float GfxObjSeisSect::getSelMaxAmp() const
{
    if (selTrace < 0 || !seisSrc || seisSrc->Nt() <= 0) return 0;
    const float* p = seisSrc->Ts(selTrace);
    if (!p) return 0;
    float mx = 0;
    const int n = seisSrc->Ns();
    for (int i = 0; i < n; ++i) mx = std::max(mx, std::fabs(p[i]));
    return mx;
}

void GfxObjSeisSect::DoPreset()
{
    if (!seisSrc) return;
    ++mapVersion;
    const double To = seisSrc->To(), Si = seisSrc->Si();
    const int Ns = seisSrc->Ns();
    if (Ns <= 0 || !(Si > 0) || !std::isfinite(Si)) {
        entries = 0;
        return;
    }
    const int64_t l = std::clamp(Trunc((mY1 - To) / Si), 0, Ns);
    const int64_t m = Trunc((mY2 - To) / Si);
    if (m == l) {
        entries = 0;
        mapS.clear();
        mapR.clear();
        return;
    }
    const double s = sy();
    auto row = [&](int64_t k) { return Trunc(std::round((((double)k * Si + To - mY1) * s * mYs + mYo) * pxScaleY)); };
    entries = buildMap(l, row(l), m, row(m), mapS, mapR);
    needPreset = false;
}

void GfxObjSeisSect::DoDraw()
{
    Gfx* g = gfx;
    if (!g) return;
    if (!usable(pxScaleX) || !usable(pxScaleY) || !usable(mXs) || !usable(mYs)) return;
    const double L = std::round(mXo * pxScaleX), R = std::round((std::fabs(mX2 - mX1) * mXs + mXo) * pxScaleX);
    const double T = std::round(mYo * pxScaleY), B = std::round((std::fabs(mY2 - mY1) * mYs + mYo) * pxScaleY);
    GfxSrcSeis* s = seisSrc;
    if (!s || s->Nt() <= 0) {
        g->DrawRect(Trunc(L), Trunc(T), Trunc(R), Trunc(B), 0);
        return;
    }
    const int64_t Nt = s->Nt();
    g->SetPalette(pal);

    // Traces of the canvas, and traces of the world rectangle.
    int64_t first = Trunc(s->Tx(wx(canvasLeft))), last = Trunc(s->Tx(wx(canvasRight)));
    if (first > last) std::swap(first, last);
    first = std::max<int64_t>(first, 0);
    if (last < 0) last = Nt - 1;
    last = std::min(last, Nt - 1);
    int64_t firstX = Trunc(s->Tx(mX1)), lastX = Trunc(s->Tx(mX2));
    if (firstX > lastX) std::swap(firstX, lastX);
    firstX = std::max<int64_t>(firstX, 0);
    if (lastX < 0) lastX = Nt - 1;
    lastX = std::min(lastX, Nt - 1);
    auto inExtent = [&](int64_t i) { return i >= firstX && i <= lastX; };

    // Pixels from one trace to the next.
    const double spacing = std::fabs(pxU(s->Tp((int)firstX + 1)) - pxU(s->Tp((int)firstX)));
    const bool spaced = spacing > 0 && std::isfinite(spacing);

    int* ms = mapS.data();
    int* mr = mapR.data();
    const int n = entries;

    if (dispCol) {
        const int xmin = 0, xmax = canvasWidth + 1;
        if (Nt == 1) {
            const double p0 = px(s->Tp(0));
            const int half = Trunc(Tw * mXs * pxScaleX * 0.5);
            const Ttr t = s->Tt(0);
            if (t.hdr && inExtent(0))
                g->Draw2ColorTraceTB(Trunc(p0 - half), ms, mr, n, t, Trunc(p0 + half), ms, mr, n, t, xmin, xmax, gc,
                                     0);
        } else {
            // The bands between neighbouring traces of distinct positions,
            // drawn in one pass that reads each trace once.
            bands.clear();
            columnBands(
                first - 2, std::max(first - 1, firstX), std::min(last + 1, lastX),
                [this, s](int64_t j) { return px(s->Tp((int)j)); },
                [this](int64_t t1, double p, int64_t t2, double q) {
                    bands.push_back(Gfx::DensityBand{Trunc(p), Trunc(q), t1, t2});
                });
            const std::function<Ttr(int64_t)> read = [s](int64_t t) { return s->Tt(t); };
            // Zoomed out, the bands take one trace a column, traces far apart
            // whose numbers may fall on one place of the kept indices; their
            // columns, all distinct, do not.
            const bool byColumn = spaced && spacing < 1;
            indexCache.validate(s, s->Generation(), gc, s->Ns());
            indexCache.setEntries(ms, (size_t)std::max(n, 0), mapVersion);
            g->densityBands(
                ms, mr, n, bands.data(), bands.size(), read,
                [this, s, &read, byColumn](int64_t t) {
                    const uint64_t key = byColumn ? (uint64_t)(int64_t)Trunc(px(s->Tp((int)t))) : (uint64_t)t;
                    return indexCache.get(t, key, read);
                },
                xmin, xmax, gc);
        }
    }

    // Wiggles: neighbouring traces closer than about 4 pixels are thinned to
    // every k-th, each drawn with k times the scale and the clip.
    const double wscale = gw * Tw * mXs * pxScaleX;
    const int64_t clipBase = Trunc(mXs * Tw * pxScaleX * 10.0);
    int64_t k = spaced ? Trunc(4.0 / spacing) : 1;
    if (k < 1) k = 1;
    const int clip = (int)std::clamp<int64_t>(k * clipBase, -2147483647, 2147483647);
    const double scale = (double)k * wscale;
    if (dispWig) {
        for (int64_t j = (first / k - 10) * k; j < (last / k + 10) * k; j += k) {
            if (!inExtent(j)) continue;
            const Ttr t = s->Tt(j);
            if (!t.hdr) continue;
            g->DrawWiggleTraceTB(Trunc(px(s->Tp((int)j))), ms, mr, n, t, wFill, scale, clip, (int)WFcolor,
                                 (int)WLcolor);
        }
    }

    if (selTrace >= 0 && selTrace < Nt) {
        const Ttr t = s->Tt(selTrace);
        const double col = px(s->Tp(selTrace));
        if (L <= col && col <= R)
            g->DrawWiggleTraceTB(Trunc(col), ms, mr, n, t, 0, scale, clip, (int)WFcolor, (int)SLcolor);
    }

    if (timeLines && timeStep > 0 && mY2 >= mY1) drawTimeLines();
}

// Time lines from Y1 itself, every timeStep, one black row each. As long as
// there are no more lines than a few per exposed row they are stepped one by
// one, the time accumulated line after line; beyond that only the lines that
// can reach the exposed rows are visited, line i at Y1 + i * timeStep, so a
// long section with a fine step costs no more than the rows on screen. A step
// too small to advance from Y1 draws none.
void GfxObjSeisSect::drawTimeLines()
{
    Gfx* g = gfx;
    const double step = timeStep, y1 = mY1, y2 = mY2;
    const double count = (y2 - y1) / step;
    if (!std::isfinite(count)) return;
    auto line = [&](double t) { g->DrawHLine(Trunc(py(t)), canvasLeft, canvasRight, 0, 0); };
    const double few = 4.0 * ((double)canvasHeight + 4) + 64;
    if (count <= few) {
        for (double t = y1; t <= y2; t += step) {
            line(t);
            if (t + step == t) break;
        }
        return;
    }
    if (y1 + step == y1) return;
    const double d = step * sy() * mYs * pxScaleY;  // rows from one line to the next
    if (!(std::fabs(d) > 0) || !std::isfinite(d)) return;
    const double r0 = pyU(y1);
    const double ia = (canvasTop - 2 - r0) / d, ib = (canvasBottom + 2 - r0) / d;
    const double lo = std::max(std::floor(std::min(ia, ib)) - 1, 0.0);
    const double hi = std::min(std::ceil(std::max(ia, ib)) + 1, std::floor(count) + 1);
    if (!(lo <= hi) || lo > 4e18) return;
    auto at = [&](int64_t i) { return y1 + (double)i * step; };
    const int64_t first = (int64_t)lo;
    if (hi - lo <= few) {
        for (int64_t i = first, last = (int64_t)hi; i <= last; ++i) {
            const double t = at(i);
            if (t > y2) break;
            line(t);
        }
        return;
    }
    // More lines than rows: neighbouring lines lie less than a row apart and
    // together blacken every row from the first visited line to the last one
    // with t <= Y2 (found by bisection; t grows with i).
    if (at(first) > y2) return;
    int64_t good = first, bad = (int64_t)std::min(hi, 4e18) + 1;
    while (bad - good > 1) {
        const int64_t mid = good + (bad - good) / 2;
        (at(mid) <= y2 ? good : bad) = mid;
    }
    int64_t ra = Trunc(py(at(first))), rb = Trunc(py(at(good)));
    if (ra > rb) std::swap(ra, rb);
    ra = std::max<int64_t>(ra, (int64_t)canvasTop - 1);
    rb = std::min<int64_t>(rb, (int64_t)canvasBottom + 1);
    for (int64_t r = ra; r <= rb; ++r) g->DrawHLine((int)r, canvasLeft, canvasRight, 0, 0);
}
