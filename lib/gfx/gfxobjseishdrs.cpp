#include "gfxobjseishdrs.h"

#include "gfx.h"
#include "gfxsrcseis.h"
#include "gfxutil.h"
#include "gfxview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

constexpr int kBlack = 0;
constexpr int kTextPixelSize = 11;

} // namespace

QString HdrValueText(double value)
{
    // Only a value that an int can hold exactly may go through "%d": the
    // conversion of anything else is undefined.
    if (std::isfinite(value) && value == std::trunc(value) && value >= INT_MIN && value <= INT_MAX)
        return QString::asprintf("%d", static_cast<int>(value));
    return QString::asprintf("%g", value);
}

GfxObjSeisHdrs::GfxObjSeisHdrs(QObject* parent) : GfxObjSeis(parent) {}

void GfxObjSeisHdrs::setHdrList(QList<QString> names)
{
    hdrList = std::move(names);
    Preset();
}

double GfxObjSeisHdrs::Y1() const
{
    return 0;
}

double GfxObjSeisHdrs::Y2() const
{
    return wy(canvasHeight);
}

void GfxObjSeisHdrs::DoDraw()
{
    if (!view || !gfx)
        return;
    Gfx* g = gfx;
    const int h = canvasHeight;
    int a = Trunc(px(std::min(X1(), X2())));
    int b = Trunc(px(std::max(X1(), X2())));
    if (a > b)
        std::swap(a, b);
    g->DrawLine(a, h - 1, b, h - 1, kBlack);
    g->DrawLine(b - 1, 0, b - 1, h, kBlack);

    GfxSrcSeis* s = seisSrc;
    if (!s)
        return;
    const int nt = s->Nt();
    if (nt <= 0)
        return;
    const int th = g->GetTextHeight();
    const int tw = g->GetTextWidth(QStringLiteral("123456789"));

    // Traces under the canvas, and the first trace of the extent, as the
    // section finds them.
    int first = Trunc(s->Tx(wx(canvasLeft)));
    int last = Trunc(s->Tx(wx(canvasRight)));
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    if (last < 0)
        last = nt - 1;
    int firstX = Trunc(s->Tx(X1()));
    const int lastX = Trunc(s->Tx(X2()));
    firstX = std::max(std::min(firstX, lastX), 0);
    if (firstX == INT_MAX)
        return;
    const double spacing = std::fabs(pxU(s->Tp(firstX + 1)) - pxU(s->Tp(firstX)));
    // All traces in one column (or a broken mapping): nothing to space out.
    if (!(spacing > 0) || !std::isfinite(spacing))
        return;
    auto stride = [spacing](double room) {
        const int k = Trunc(room / spacing);
        return k < 1 ? 1 : k;
    };
    // The strides keep the walk to the canvas plus ten strides either side.
    auto walk = [&](int k, auto&& visit) {
        const long long end = static_cast<long long>(last / k + 10) * k;
        for (long long j = static_cast<long long>(first / k - 10) * k; j < end; j += k)
            if (j >= 0 && j < nt)
                visit(static_cast<int>(j));
    };

    walk(stride(4.0), [&](int j) { g->DrawVLine(Trunc(px(s->Tp(j))), h - 4, h, 0, kBlack); });

    if (hdrList.isEmpty())
        return;
    walk(stride(std::max(tw, 1)), [&](int j) {
        const int x = Trunc(px(s->Tp(j)));
        long long y = h - 8;
        for (int n = static_cast<int>(hdrList.size()) - 1; n >= 0; --n) {
            // This row and every one above it lie above the canvas.
            if (y + 4 < canvasTop)
                break;
            const QString text = HdrValueText(s->Th(j, hdrList[n]));
            const long long half = g->GetTextWidth(text) / 2;
            if (x - half > a && x + half < b)
                g->DrawText(static_cast<int>(x - half), static_cast<int>(y), text, kBlack, 0, kTextPixelSize, true);
            g->DrawVLine(x, static_cast<int>(y + 2), static_cast<int>(y + 4), 0, kBlack);
            y -= th + 2;
        }
    });
}
