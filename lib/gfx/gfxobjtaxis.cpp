#include "gfxobjtaxis.h"

#include "gfx.h"
#include "gfxutil.h"
#include "gfxview.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kBlack = 0;
constexpr int kTextPixelSize = 11;

int ClampInt(long long v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

} // namespace

GfxObjTAxis::GfxObjTAxis(QObject* parent) : GfxObj(parent) {}

double GfxObjTAxis::X1() const
{
    return 0;
}

double GfxObjTAxis::X2() const
{
    return wx(canvasWidth);
}

void GfxObjTAxis::DoDraw()
{
    if (!view || !gfx)
        return;
    Gfx* g = gfx;
    const int w = canvasWidth;
    const double y1 = Y1(), y2 = Y2();
    const int a = Trunc(py(std::min(y1, y2)));
    const int b = Trunc(py(std::max(y1, y2)));
    g->DrawLine(w - 1, a, w - 1, b, kBlack);
    g->DrawLine(0, b - 1, w, b - 1, kBlack);

    const int th = g->GetTextHeight();
    const double step = timeStep;
    // Any integer step is accepted from the user: a step of zero or less, or
    // one finer than a pixel row, has no ticks to draw.
    if (!(step > 0) || !std::isfinite(step))
        return;
    const long long dpx = static_cast<long long>(Trunc(py(step))) - Trunc(py(0));
    if (dpx == 0)
        return;
    const long long adpx = dpx < 0 ? -dpx : dpx;
    // Label stride: the smallest m >= 1 with m * |dpx| > th.
    const long long m = th > 0 ? th / adpx + 1 : 1;
    if (!(y2 >= y1) || !std::isfinite(y1) || !std::isfinite(y2))
        return;

    // Tick i stands at t = Y1 + i * step, rows r0 + i * d. Only the ticks
    // whose marks or labels can reach the exposed rows are visited, so a long
    // axis or a fine step costs no more than the canvas it is drawn on.
    const double d = step * sy() * mYs * pxScaleY;
    if (!(std::fabs(d) > 0) || !std::isfinite(d))
        return;
    const double r0 = pyU(y1);
    const double reach = 2.0 * th + 16;
    const double ia = (canvasTop - reach - r0) / d, ib = (canvasBottom + reach - r0) / d;
    const double lo = std::max(std::floor(std::min(ia, ib)) - 1, 0.0);
    const double hi = std::min(std::ceil(std::max(ia, ib)) + 1, std::floor((y2 - y1) / step) + 1);
    if (!(lo <= hi) || lo > 4e18)
        return;
    const long long first = static_cast<long long>(lo);
    const double rows = canvasHeight + 2 * reach;
    const double dense = 4 * rows + 64;
    auto at = [&](long long i) { return y1 + static_cast<double>(i) * step; };

    if (hi - lo <= dense) {
        const long long last = static_cast<long long>(hi);
        for (long long i = first; i <= last; ++i) {
            const double t = at(i);
            if (t > y2)
                break;
            g->DrawHLine(Trunc(py(t)), w, w - 3, 0, kBlack);
        }
    } else {
        // More ticks than rows: consecutive ticks are less than a row apart,
        // so together they cover every row from the first visible tick to
        // the last one with t <= Y2 (found by bisection, t grows with i).
        if (at(first) <= y2) {
            long long good = first, bad = static_cast<long long>(std::min(hi, 4e18)) + 1;
            while (bad - good > 1) {
                const long long mid = good + (bad - good) / 2;
                (at(mid) <= y2 ? good : bad) = mid;
            }
            int ra = Trunc(py(at(first))), rb = Trunc(py(at(good)));
            if (ra > rb)
                std::swap(ra, rb);
            ra = std::max(ra, canvasTop - 1);
            rb = std::min(rb, canvasBottom + 1);
            for (int r = ra; r <= rb; ++r)
                g->DrawHLine(r, w, w - 3, 0, kBlack);
        }
    }

    const long long qlo = (first + m - 1) / m;
    const double qhi = std::floor(hi / static_cast<double>(m));
    // Labels packed tighter than one per row would only smear into each other.
    if (qhi - qlo > dense)
        return;

    // A label is centred on its tick, but its glyphs must lie wholly inside
    // the axis, above the bottom frame line: the labels at the ends are moved
    // in just that far. One that would then run into its neighbour (of two
    // moved ones, the lower gives way) or that the axis cannot hold at all is
    // left out, so that every other label keeps its place.
    const long long top = std::min(a, b), bottom = static_cast<long long>(std::max(a, b)) - 2;
    struct Label {
        QString text;
        int y;                 // baseline when centred
        int inkTop, inkBottom; // rows of its glyphs, from the baseline
        int lo, hi;            // the baselines that keep them inside
        bool Fits() const { return lo <= hi; }
        bool Moved() const { return y < lo || y > hi; }
        int Placed() const { return std::clamp(y, lo, hi); }
    };
    auto label = [&](long long q) {
        const double t = at(q * m);
        Label l;
        l.text = QString::number(Trunc(std::round(1000 * t)));
        l.y = ClampInt(static_cast<long long>(Trunc(py(t))) + th / 2 - 2);
        const QRect ink = g->GetTextInk(l.text, kTextPixelSize);
        l.inkTop = ink.top();
        l.inkBottom = ink.bottom();
        l.lo = ClampInt(top - ink.top());
        l.hi = ClampInt(bottom - ink.bottom());
        return l;
    };
    auto shown = [&](long long q, const Label& l) {
        if (!l.Fits())
            return false;
        if (!l.Moved())
            return true;
        const bool down = l.y < l.lo;
        const long long nq = down ? q + 1 : q - 1;
        if (nq < 0 || at(nq * m) > y2)
            return true;
        const Label n = label(nq);
        if (!n.Fits() || (down && n.Moved()))
            return true;
        const Label& upper = down ? l : n;
        const Label& lower = down ? n : l;
        // At least one blank row between the two.
        return static_cast<long long>(lower.Placed()) + lower.inkTop >
               static_cast<long long>(upper.Placed()) + upper.inkBottom + 1;
    };
    for (long long q = qlo; q <= static_cast<long long>(qhi); ++q) {
        const double t = at(q * m);
        if (t > y2)
            break;
        const int row = Trunc(py(t));
        const Label l = label(q);
        if (shown(q, l)) {
            // Without a white box: nothing lies under a label but the blank
            // canvas, and a moved label's box would blank its neighbour's foot.
            const int tw = g->GetTextWidth(l.text);
            g->DrawText((w - 8) - tw, l.Placed(), l.text, kBlack, 0, kTextPixelSize, false);
        }
        g->DrawHLine(row, w, w - 6, 0, kBlack);
    }
}
