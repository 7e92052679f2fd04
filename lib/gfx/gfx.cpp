#include "gfx.h"

#include "gfxdensity.h"
#include "seisfile.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>


namespace {

using i128 = __int128;

inline i128 floorDiv(i128 a, i128 b)  // b > 0
{
    i128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

inline i128 ceilDiv(i128 a, i128 b)  // b > 0
{
    i128 q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

inline int64_t clampI(i128 v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : (int64_t)v);
}

// The clip box of a canvas, inclusive.
struct Box {
    int64_t l, r, t, b;
    bool empty() const { return l > r || t > b; }
};

// Midpoint walk of one octant of a circle of radius r: visit(j, k) at every
// step, j rising from 0 and k falling from r until j passes k; the caller
// mirrors each (j, k) into the other octants.
template <class Visit>
void walkCircle(int64_t r, Visit&& visit)
{
    int64_t k = r, j = 0, d = 3 - 2 * k;
    while (j <= k) {
        visit(j, k);
        if (d < 0) {
            d += 4 * j + 6;
        } else {
            d += 4 * (j - k) + 10;
            k -= 1;
        }
        j += 1;
    }
}

// Integer line from (x1, y1) to (x2, y2), both ends included: x-major when
// 2|dy| < 2|dx|, else y-major, with the usual error term e = minor2 - major2/2,
// "if e >= 0 step the minor axis". After n major steps the minor axis has
// stepped floor((2nM + N) / (2N)) times (N, M the major and minor lengths), so
// the line can start at its first point inside the box and stop at its last,
// whatever its length. put(x, y, n) gets every point on the way, n being the
// distance from the first end along the major axis.
template <class Put>
void stepLine(const Box& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Put&& put)
{
    if (c.empty()) return;
    if ((x1 < c.l && x2 < c.l) || (x1 > c.r && x2 > c.r) || (y1 < c.t && y2 < c.t) || (y1 > c.b && y2 > c.b))
        return;
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = 2 * std::llabs(dy) < 2 * std::llabs(dx);
    const int64_t u1 = xMajor ? x1 : y1, v1 = xMajor ? y1 : x1;
    const int64_t du = xMajor ? dx : dy, dv = xMajor ? dy : dx;
    const int64_t su = du < 0 ? -1 : 1, sv = dv < 0 ? -1 : 1;
    const int64_t N = std::llabs(du), M = std::llabs(dv);
    const int64_t major2 = 2 * N, minor2 = 2 * M;
    const int64_t uLo = xMajor ? c.l : c.t, uHi = xMajor ? c.r : c.b;
    const int64_t vLo = xMajor ? c.t : c.l, vHi = xMajor ? c.b : c.r;

    int64_t n0 = su > 0 ? uLo - u1 : u1 - uHi;
    int64_t n1 = su > 0 ? uHi - u1 : u1 - uLo;
    n0 = std::max<int64_t>(n0, 0);
    n1 = std::min<int64_t>(n1, N);
    const int64_t tLo = sv > 0 ? vLo - v1 : v1 - vHi;  // minor steps that reach the box
    const int64_t tHi = sv > 0 ? vHi - v1 : v1 - vLo;
    if (M == 0) {
        if (tLo > 0 || tHi < 0) return;
    } else {
        const i128 a = ceilDiv((i128)2 * N * tLo - N, (i128)2 * M);
        const i128 b = floorDiv((i128)2 * N * (tHi + 1) - N - 1, (i128)2 * M);
        n0 = std::max(n0, clampI(a, -1, N + 1));
        n1 = std::min(n1, clampI(b, -1, N + 1));
    }
    if (n0 > n1) return;

    const i128 m = N ? floorDiv((i128)2 * n0 * M + N, (i128)2 * N) : 0;
    int64_t e = (int64_t)((i128)(minor2 - N) + (i128)n0 * minor2 - m * major2);
    int64_t u = u1 + su * n0, v = v1 + sv * (int64_t)m;
    for (int64_t n = n0;; ++n) {
        if (xMajor)
            put(u, v, n);
        else
            put(v, u, n);
        if (n == n1) break;
        if (e >= 0) {
            v += sv;
            e -= major2;
        }
        u += su;
        e += minor2;
    }
}

inline int64_t canvasX(int64_t x, int ox) { return x - ox; }

}  // namespace

// ---------------------------------------------------------------------------

Gfx::Gfx()
{
    for (unsigned i = 0; i < 256; ++i) pal[i] = RGB24(i, i, i);
}

Gfx::~Gfx()
{
    if (painter.isActive()) painter.end();
}

void Gfx::SetViewPort(QPainter* t, QRect* rect)
{
    target = t;
    if (painter.isActive()) painter.end();
    int nw = 0, nh = 0;
    if (rect) {
        ox = rect->left();
        oy = rect->top();
        nw = std::max(0, rect->right() + 1 - rect->left());
        nh = std::max(0, rect->bottom() + 1 - rect->top());
    } else {
        ox = oy = 0;
    }
    if (nw != w || nh != h) {
        img = (nw > 0 && nh > 0) ? QImage(nw, nh, QImage::Format_RGB32) : QImage();
        w = nw;
        h = nh;
    }
    bits = nullptr;
    stride = 0;
    blank = false;
    if (!img.isNull()) {
        blank = true;  // whitened before the first pixel is written or read
        bits = reinterpret_cast<uint32_t*>(img.bits());
        stride = (int)(img.bytesPerLine() / 4);
        painter.begin(&img);
        painter.setFont(font);
    }
    updateClip();
}

void Gfx::whitenNow()
{
    img.fill(0xFFFFFFFFu);
    blank = false;
}

void Gfx::Paint()
{
    whiten();
    if (target && !img.isNull()) target->drawImage(QPoint(ox, oy), img, QRect(0, 0, w, h));
}

void Gfx::SetTrim(int x1, int x2, int y1, int y2)
{
    // Kept within one pixel around the canvas, where it means the same.
    auto toCanvas = [](int64_t v, int o, int size) { return (int)std::clamp<int64_t>(v - o, -1, size); };
    trimL = toCanvas(std::min(x1, x2), ox, w);
    trimR = toCanvas(std::max(x1, x2), ox, w);
    trimT = toCanvas(std::min(y1, y2), oy, h);
    trimB = toCanvas(std::max(y1, y2), oy, h);
    trim = true;
    if (painter.isActive()) {
        painter.setClipRect(QRect(QPoint(trimL, trimT), QPoint(trimR, trimB)), Qt::ReplaceClip);
        painter.setClipping(true);
    }
    updateClip();
}

void Gfx::ClrTrim()
{
    trim = false;
    updateClip();
}

void Gfx::updateClip()
{
    if (!bits) {
        clipL = 0, clipR = -1, clipT = 0, clipB = -1;
        return;
    }
    clipL = 0, clipR = w - 1, clipT = 0, clipB = h - 1;
    if (trim) {
        clipL = std::max(clipL, trimL);
        clipR = std::min(clipR, trimR);
        clipT = std::max(clipT, trimT);
        clipB = std::min(clipB, trimB);
    }
}

void Gfx::SetPalette(QList<unsigned int> colours)
{
    const int n = (int)std::min<qsizetype>(colours.size(), 256);
    for (int i = 0; i < n; ++i) pal[i] = colours[i];
    for (int i = n; i < 256; ++i) pal[i] = RGB24(i, i, i);
}

unsigned int Gfx::GetPalColor(int i) const
{
    return (i >= 0 && i <= 255) ? pal[i] : pal[0];
}

// ---- clipped canvas-coordinate workers -------------------------------------

void Gfx::spanC(int64_t y, int64_t x1, int64_t x2, int rgb)
{
    whiten();
    if (y < clipT || y > clipB) return;
    const int64_t a = std::max<int64_t>(std::min(x1, x2), clipL);
    const int64_t b = std::min<int64_t>(std::max(x1, x2), clipR);
    if (a > b) return;
    uint32_t* p = bits + (std::ptrdiff_t)y * stride;
    std::fill(p + a, p + b + 1, (uint32_t)rgb | 0xFF000000u);
}

void Gfx::colC(int64_t x, int64_t y1, int64_t y2, int rgb)
{
    whiten();
    if (x < clipL || x > clipR) return;
    const int64_t a = std::max<int64_t>(std::min(y1, y2), clipT);
    const int64_t b = std::min<int64_t>(std::max(y1, y2), clipB);
    const uint32_t c = (uint32_t)rgb | 0xFF000000u;
    for (int64_t y = a; y <= b; ++y) bits[(std::ptrdiff_t)y * stride + x] = c;
}

void Gfx::lineC(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int rgb)
{
    const Box box{clipL, clipR, clipT, clipB};
    stepLine(box, x1, y1, x2, y2, [&](int64_t x, int64_t y, int64_t) { mSetPixel(rgb, (int)x, (int)y); });
}

void Gfx::rampC(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int i1, int i2)
{
    const int64_t len = std::max(std::llabs(x2 - x1), std::llabs(y2 - y1));
    const int64_t step = len ? (((int64_t)i2 - i1) * 65536) / len : 0;
    const int64_t base = (int64_t)i1 * 65536;
    const Box box{clipL, clipR, clipT, clipB};
    stepLine(box, x1, y1, x2, y2, [&](int64_t x, int64_t y, int64_t n) {
        const int64_t idx = (base + n * step) >> 16;
        SetPixel((int)std::clamp<int64_t>(idx, 0, 255), (int)x, (int)y);
    });
}

// ---- primitives --------------------------------------------------------------

void Gfx::DrawLine(int x1, int y1, int x2, int y2, int rgb)
{
    const int64_t a = canvasX(x1, ox), b = canvasX(x2, ox);
    const int64_t c = (int64_t)y1 - oy, d = (int64_t)y2 - oy;
    if ((a < 0 && b < 0) || (a > w && b > w) || (c < 0 && d < 0) || (c > h && d > h)) return;
    lineC(a, c, b, d, rgb);
}

void Gfx::DrawLine(int x1, int y1, int x2, int y2, int rgb, int width, int edge)
{
    const bool acrossY = std::llabs((int64_t)x2 - x1) >= std::llabs((int64_t)y2 - y1);
    auto offsetLine = [&](int64_t k, int colour) {
        const int64_t a = (int64_t)x1 - ox, b = (int64_t)x2 - ox, c = (int64_t)y1 - oy, d = (int64_t)y2 - oy;
        if (acrossY)
            lineC(a, c + k, b, d + k, colour);
        else
            lineC(a + k, c, b + k, d, colour);
    };
    const int half = width < 2 ? 0 : width / 2;
    if (edge != -1) {
        offsetLine(-half - 1, edge);
        offsetLine(half + 1, edge);
    }
    for (int64_t k = -half; k <= half; ++k) offsetLine(k, rgb);
}

void Gfx::DrawPLine(int* xs, int* ys, int* rgbs, int* widths, int n, int edge)
{
    for (int j = 0; j + 1 < n; ++j) DrawLine(xs[j], ys[j], xs[j + 1], ys[j + 1], rgbs[j], widths[j], edge);
}

void Gfx::DrawPLine(int* xs, int* ys, int* rgbs, int n, int width)
{
    for (int j = 0; j + 1 < n; ++j) DrawLine(xs[j], ys[j], xs[j + 1], ys[j + 1], rgbs[j], width, -1);
}

void Gfx::DrawPLine(int* xs, int* ys, int n, int rgb, int width)
{
    for (int j = 0; j + 1 < n; ++j) DrawLine(xs[j], ys[j], xs[j + 1], ys[j + 1], rgb, width, -1);
}

void Gfx::DrawHLine(int y, int x1, int x2, int thickness, int rgb)
{
    const int64_t half = thickness / 2;
    const int64_t a = std::max<int64_t>((int64_t)y - half - oy, clipT);
    const int64_t b = std::min<int64_t>((int64_t)y + half - oy, clipB);
    for (int64_t row = a; row <= b; ++row) spanC(row, (int64_t)x1 - ox, (int64_t)x2 - ox, rgb);
}

void Gfx::DrawVLine(int x, int y1, int y2, int thickness, int rgb)
{
    const int64_t half = thickness / 2;
    const int64_t a = std::max<int64_t>((int64_t)x - half - ox, clipL);
    const int64_t b = std::min<int64_t>((int64_t)x + half - ox, clipR);
    for (int64_t col = a; col <= b; ++col) colC(col, (int64_t)y1 - oy, (int64_t)y2 - oy, rgb);
}

void Gfx::DrawRect(int x1, int y1, int x2, int y2, int rgb)
{
    DrawHLine(y1, x1, x2, 1, rgb);
    DrawHLine(y2, x1, x2, 1, rgb);
    DrawVLine(x1, y1, y2, 1, rgb);
    DrawVLine(x2, y1, y2, 1, rgb);
}

void Gfx::FillRect(int x1, int y1, int x2, int y2, int rgb)
{
    const int64_t a = std::max<int64_t>((int64_t)std::min(y1, y2) - oy, clipT);
    const int64_t b = std::min<int64_t>((int64_t)std::max(y1, y2) - oy, clipB);
    for (int64_t row = a; row <= b; ++row) spanC(row, (int64_t)x1 - ox, (int64_t)x2 - ox, rgb);
}

void Gfx::circleC(int64_t cx, int64_t cy, int r, int rgb)
{
    if (cx + r < 0 || cx - r > w || cy + r < 0 || cy - r > h) return;
    if (r == 1) {
        if (cx >= clipL && cx <= clipR && cy >= clipT && cy <= clipB) mSetPixel(rgb, (int)cx, (int)cy);
        return;
    }
    auto put = [&](int64_t x, int64_t y) {
        if (x >= clipL && x <= clipR && y >= clipT && y <= clipB) mSetPixel(rgb, (int)x, (int)y);
    };
    walkCircle(r, [&](int64_t j, int64_t rr) {
        put(cx + j, cy + rr), put(cx - j, cy + rr), put(cx + j, cy - rr), put(cx - j, cy - rr);
        put(cx + rr, cy + j), put(cx - rr, cy + j), put(cx + rr, cy - j), put(cx - rr, cy - j);
    });
}

void Gfx::DrawCircle(int cx, int cy, int r, int rgb)
{
    circleC((int64_t)cx - ox, (int64_t)cy - oy, r, rgb);
}

void Gfx::DrawCircle(int cx, int cy, int r, int rgb, int width, int edge)
{
    const int64_t x = (int64_t)cx - ox, y = (int64_t)cy - oy;
    if (edge != -1) {
        const int e = width > 1 ? 2 : 1;
        circleC(x, y, (int)std::max<int64_t>((int64_t)r - e, INT32_MIN), edge);
        circleC(x, y, (int)std::min<int64_t>((int64_t)r + e, INT32_MAX), edge);
    }
    if (width < 3) {
        circleC(x, y, r, rgb);
    } else {
        circleC(x, y, (int)std::max<int64_t>((int64_t)r - 1, INT32_MIN), rgb);
        circleC(x, y, r, rgb);
        circleC(x, y, (int)std::min<int64_t>((int64_t)r + 1, INT32_MAX), rgb);
    }
}

void Gfx::FillCircle(int cx, int cy, int r, int rgb)
{
    const int64_t x = (int64_t)cx - ox, y = (int64_t)cy - oy;
    if (x + r < 0 || x - r > w || y + r < 0 || y - r > h) return;
    walkCircle(r, [&](int64_t j, int64_t rr) {
        spanC(y + rr, x - j, x + j, rgb);
        spanC(y + j, x - rr, x + rr, rgb);
        spanC(y - j, x - rr, x + rr, rgb);
        spanC(y - rr, x - j, x + j, rgb);
    });
}

void Gfx::DrawRampLine(int x1, int y1, int x2, int y2, int i1, int i2)
{
    const int64_t a = (int64_t)x1 - ox, b = (int64_t)x2 - ox;
    const int64_t c = (int64_t)y1 - oy, d = (int64_t)y2 - oy;
    if ((a < 0 && b < 0) || (a > w && b > w) || (c < 0 && d < 0) || (c > h && d > h)) return;
    rampC(a, c, b, d, i1, i2);
}

void Gfx::DrawRampLine(int x1, int y1, int x2, int y2, int i1, int i2, int width)
{
    const bool acrossY = std::llabs((int64_t)x2 - x1) >= std::llabs((int64_t)y2 - y1);
    const int half = width < 2 ? 0 : width / 2;
    const int64_t a = (int64_t)x1 - ox, b = (int64_t)x2 - ox, c = (int64_t)y1 - oy, d = (int64_t)y2 - oy;
    for (int64_t k = -half; k <= half; ++k) {
        if (acrossY)
            rampC(a, c + k, b, d + k, i1, i2);
        else
            rampC(a + k, c, b + k, d, i1, i2);
    }
}

namespace {

QFont TextFont(int pixelSize)
{
    QFont f;
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

} // namespace

void Gfx::DrawText(int x, int y, QString text, int rgb, double angle, int pixelSize, bool box)
{
    if (!painter.isActive()) return;
    whiten();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(TextFont(pixelSize));
    painter.translate((qreal)((int64_t)x - ox), (qreal)((int64_t)y - oy));
    painter.setPen(QColor(qRed((QRgb)rgb), qGreen((QRgb)rgb), qBlue((QRgb)rgb)));
    const QFontMetrics fm = painter.fontMetrics();
    const int th = fm.height(), tw = fm.horizontalAdvance(text);
    painter.rotate(-angle);
    if (box) painter.fillRect(QRect(QPoint(0, -th), QPoint(tw - 1, -1)), Qt::white);
    painter.drawText(0, 0, text);
    painter.restore();
}

int Gfx::GetTextHeight()
{
    return QFontMetrics(font).height();
}

int Gfx::GetTextWidth(QString text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

QRect Gfx::GetTextInk(QString text, int pixelSize)
{
    return QFontMetrics(TextFont(pixelSize)).tightBoundingRect(text);
}

// ---- trace rasterisers -------------------------------------------------------

namespace {

// Amplitude of map sample s from a plain array, unchecked.
struct ArrayAmp {
    const float* a;
    float operator()(int s) const { return a[s]; }
};

// Amplitude of map sample s from a trace view: the sample numbered s - delay
// when the trace holds it, else 0.
struct TraceAmp {
    const float* smp;
    int64_t dly;
    int64_t ns;
    explicit TraceAmp(const Ttr& t) : smp(t.smp), dly(t.dly), ns(t.smp ? t.ns : 0) {}
    float operator()(int s) const
    {
        const int64_t k = (int64_t)s - dly;
        return (k >= 0 && k < ns) ? smp[k] : 0.0f;
    }
};

}  // namespace

template <class Amp>
void Gfx::wiggle(int x, const int* s, const int* r, int n, const Amp& amp, int fill, double scale, int clip,
                 int fillRgb, int lineRgb)
{
    if (n < 1) return;
    whiten();
    const int64_t xc = (int64_t)x - ox;  // trace column, canvas coordinates
    const int64_t a = xc - clip, b = xc + clip;
    if ((a < 0 && b < 0) || (a > w && b > w)) return;
    if (clipL > clipR || clipT > clipB) return;
    const int lo = clip > 0 ? -clip : -1, hi = clip > 0 ? clip : 1;
    const int64_t cl = clipL, cr = clipR, ct = clipT, cb = clipB;
    const uint32_t lineC = (uint32_t)lineRgb | 0xFF000000u, fillC = (uint32_t)fillRgb | 0xFF000000u;

    auto span = [&](int64_t row, int64_t xa, int64_t xb, uint32_t c) {  // row inside the clip box
        if (xa > xb) std::swap(xa, xb);
        xa = std::max(xa, cl);
        xb = std::min(xb, cr);
        uint32_t* p = bits + (std::ptrdiff_t)row * stride;
        for (int64_t i = xa; i <= xb; ++i) p[i] = c;
    };
    // Sub-segment from offset off on row to offset next on row + 1: the fill
    // of its first row, then its line, which puts the first half of its
    // columns on the first row and the rest on the second (the stepped
    // pixels of a line one row high).
    auto sub = [&](int64_t row, int64_t off, int64_t next) {
        const bool first = row >= ct && row <= cb, second = row + 1 >= ct && row + 1 <= cb;
        if (first && ((fill < 0 && off < 0) || (fill > 0 && off > 0))) span(row, xc, xc + off, fillC);
        const int64_t dx = next - off, adx = dx < 0 ? -dx : dx;
        if (adx <= 1) {
            if (first) span(row, xc + off, xc + off, lineC);
            if (second) span(row + 1, xc + next, xc + next, lineC);
        } else {
            const int64_t sx = dx < 0 ? -1 : 1, c = (adx + 1) / 2;
            if (first) span(row, xc + off, xc + off + sx * (c - 1), lineC);
            if (second) span(row + 1, xc + off + sx * c, xc + next, lineC);
        }
    };
    auto offset = [&](int k) -> int64_t { return roundClamped((double)amp(s[k]) * scale, lo, hi); };

    int64_t d1 = offset(0);
    for (int k = 0; k + 1 < n; ++k) {
        const int64_t d0 = d1;
        d1 = offset(k + 1);
        const int64_t r0 = (int64_t)r[k] - oy, r1 = (int64_t)r[k + 1] - oy;
        if ((r0 < ct && r1 < ct) || (r0 > cb && r1 > cb)) continue;  // both rows off the box
        if (r0 == r1) {
            if (r0 >= ct && r0 <= cb) span(r0, xc + d0, xc + d1, lineC);
            continue;
        }
        const bool down = r0 < r1;
        const int64_t ra = down ? r0 : r1, D = down ? r1 - r0 : r0 - r1;
        const int64_t da = down ? d0 : d1, db = down ? d1 : d0;
        if (D == 1) {
            sub(ra, da, db);
            continue;
        }
        const int64_t step = (db * 65536 - da * 65536) / D;
        // Sub-segment i touches rows ra + i and ra + i + 1 only.
        const int64_t i0 = std::max<int64_t>(0, ct - ra - 1);
        const int64_t i1 = std::min<int64_t>(D - 1, cb - ra);
        int64_t acc = da * 65536 + i0 * step;
        for (int64_t i = i0; i <= i1; ++i) {
            const int64_t next = acc + step;
            sub(ra + i, acc >> 16, next >> 16);
            acc = next;
        }
    }
}

// Runs put(row, index) for every point of every map segment that lies in
// the rows lo..hi, segment after segment, so that a later segment has the
// last word on a row it shares with an earlier one.
template <class Amp, class Put>
static void colourPoints(const int* s, const int* r, int n, const Amp& amp, double gain, int64_t lo, int64_t hi,
                         Put&& put)
{
    if (n < 1) return;
    int64_t i1 = colourIndex(amp(s[0]), gain);
    // A map of one entry has no segment; its row shows that entry's sample,
    // as a segment shows its first one.
    if (n == 1) {
        if (r[0] >= lo && r[0] <= hi) put((int64_t)r[0], i1);
        return;
    }
    for (int j = 0; j + 1 < n; ++j) {
        const int64_t i0 = i1;
        i1 = colourIndex(amp(s[j + 1]), gain);
        const int64_t r0 = r[j], r1 = r[j + 1];
        if ((r0 < lo && r1 < lo) || (r0 > hi && r1 > hi)) continue;
        if (r0 == r1) {
            put(r0, i0);
            continue;
        }
        const bool down = r0 < r1;
        const int64_t ra = down ? r0 : r1, D = down ? r1 - r0 : r0 - r1;
        const int64_t ia = down ? i0 : i1, ib = down ? i1 : i0;
        if (D == 1) {
            if (ra >= lo) put(ra, ia);
            if (ra + 1 <= hi) put(ra + 1, ib);
            continue;
        }
        const int64_t step = ((ib - ia) * 65536) / D;
        const int64_t k0 = std::max<int64_t>(0, lo - ra), k1 = std::min<int64_t>(D, hi - ra);
        int64_t acc = ia * 65536 + k0 * step;
        for (int64_t k = k0; k <= k1; ++k, acc += step) put(ra + k, acc >> 16);
    }
}

template <class Amp>
void Gfx::prepareIdx(const int* s, const int* r, int n, const Amp& amp, double gain, int lo, int hi, int* outRows,
                     int* outIdx)
{
    colourPoints(s, r, n, amp, gain, lo, hi, [&](int64_t row, int64_t idx) {
        outIdx[row - lo] = (int)idx;
        if (outRows) outRows[row - lo] = (int)row;
    });
}

template <class Amp>
void Gfx::band(int x1, const int* s1, const int* r1, int count1, const Amp& amp1, int x2, const int* s2,
               const int* r2, int count2, const Amp& amp2, int xmin, int xmax, double gain)
{
    if (count1 < 1 || count2 < 1) return;
    whiten();
    int64_t c1 = (int64_t)x1 - ox, c2 = (int64_t)x2 - ox;
    const Amp* a1 = &amp1;
    const Amp* a2 = &amp2;
    if (c1 > c2) {
        std::swap(c1, c2);
        std::swap(s1, s2);
        std::swap(r1, r2);
        std::swap(count1, count2);
        std::swap(a1, a2);
    }
    int lo, hi;
    if (!RangeIntersect(r1[0], r1[count1 - 1], r2[0], r2[count2 - 1], lo, hi)) return;
    lo = std::max(lo, oy);
    hi = (int)std::min<int64_t>(hi, (int64_t)oy + h);
    if (hi < lo) return;
    if ((c1 < 0 && c2 - 1 < 0) || (c1 > w && c2 - 1 > w)) return;
    // Every row lo..hi lies between the first and last rows of both maps, so
    // some segment of each covers it: row j of the band is view row lo + j.
    const int64_t rowLo = std::max<int64_t>(lo, (int64_t)oy + clipT), rowHi = std::min<int64_t>(hi, (int64_t)oy + clipB);
    if (rowHi < rowLo) return;

    // Adjacent columns: one pixel per row in the left trace's colour, which
    // the left trace's points give straight away.
    if (c1 == c2 - 1) {
        if (c1 < clipL || c1 > clipR) return;
        uint32_t* col = bits + c1 - (std::ptrdiff_t)oy * stride;
        colourPoints(s1, r1, count1, *a1, gain, rowLo, rowHi,
                     [&](int64_t row, int64_t idx) { col[(std::ptrdiff_t)row * stride] = pal[idx] | 0xFF000000u; });
        return;
    }
    // Otherwise the columns x1 .. x2 - 1 (the right trace's own column
    // belongs to the band that starts there); two traces on one column share
    // x1 - 1 .. x1.
    const bool same = c1 == c2;
    const int64_t first = same ? c2 - 1 : c1, last = same ? c1 : c2 - 1;
    const int64_t from = std::max<int64_t>({first, (int64_t)xmin, (int64_t)clipL});
    const int64_t to = std::min<int64_t>({last, (int64_t)xmax, (int64_t)clipR});
    if (from > to) return;
    const size_t len = (size_t)(rowHi - rowLo + 1);
    idx1.assign(len, 0);
    idx2.assign(len, 0);
    prepareIdx(s1, r1, count1, *a1, gain, (int)rowLo, (int)rowHi, nullptr, idx1.data());
    prepareIdx(s2, r2, count2, *a2, gain, (int)rowLo, (int)rowHi, nullptr, idx2.data());
    const int64_t width = last - first;
    for (size_t j = 0; j < len; ++j) {
        uint32_t* p = bits + (std::ptrdiff_t)(rowLo + (int64_t)j - oy) * stride;
        const int64_t left = same ? idx2[j] : idx1[j], right = same ? idx1[j] : idx2[j];
        if (left == right) {
            std::fill(p + from, p + to + 1, pal[left] | 0xFF000000u);
            continue;
        }
        const int64_t step = ((right - left) * 65536) / width;
        int64_t acc = left * 65536 + (from - first) * step;
        for (int64_t c = from; c <= to; ++c, acc += step) p[c] = pal[acc >> 16] | 0xFF000000u;
    }
}

// ---- the density sweep ---------------------------------------------------------
//
// All the bands of a section share one map, so their rows are the same and
// each trace's indices on them follow from its indices at the map's entries.
// The sweep plans the rows once, gives the traces places (slots) in groups,
// builds each group's indices row by row for all its traces at once, and then
// writes every row of the group in one pass across its columns.

void Gfx::densityBands(const int* s, const int* r, int n, const DensityBand* bands, size_t count,
                       const std::function<Ttr(int64_t)>& trace,
                       const std::function<DensityTrace(int64_t)>& indices, int xmin, int xmax, double gain)
{
    if (count == 0) return;
    DensityPlan plan;
    const PlanOutcome outcome = n < 2 ? PlanOutcome::OneByOne : planDensityRows(s, r, n, plan);
    if (outcome == PlanOutcome::Nothing) return;
    if (outcome == PlanOutcome::OneByOne) {
        // Some row of the bands has no map segment (a map of one entry, say):
        // band by band.
        whiten();
        for (size_t b = 0; b < count; ++b) {
            const Ttr a = trace(bands[b].t1), c = trace(bands[b].t2);
            if (a.hdr && c.hdr)
                band(bands[b].x1, s, r, n, TraceAmp(a), bands[b].x2, s, r, n, TraceAmp(c), xmin, xmax, gain);
        }
        return;
    }
    const bool keepViews = groupDensityBands(bands, count, plan, indices, xmin, xmax);
    if (blank) whitenAroundBands(plan);
    density::preparePalette(pal, densityPalette);
    missing.assign(plan.ne, kMissingIndex);
    for (const DensityGroup& grp : densityGroups) {
        groupIndices(grp, plan, indices, keepViews);
        sweepDensityRows(plan, groupColumns(grp));
    }
}

// For each row of the bands, the map point that the per-row preparation of a
// trace leaves there (the last segment to reach the row wins), as entries
// and a position in a segment, with the tables that step a row inside a
// segment; and the entries the rows take their samples from.
Gfx::PlanOutcome Gfx::planDensityRows(const int* s, const int* r, int n, DensityPlan& plan)
{
    int lo, hi;
    if (!RangeIntersect(r[0], r[n - 1], r[0], r[n - 1], lo, hi)) return PlanOutcome::Nothing;
    lo = std::max(lo, oy);
    hi = (int)std::min<int64_t>(hi, (int64_t)oy + h);
    if (hi < lo) return PlanOutcome::Nothing;
    const int64_t rowLo = std::max<int64_t>(lo, (int64_t)oy + clipT), rowHi = std::min<int64_t>(hi, (int64_t)oy + clipB);
    if (rowHi < rowLo) return PlanOutcome::Nothing;
    const size_t rows = (size_t)(rowHi - rowLo + 1);

    planRows.assign(rows, PlanStep{0, -1, -1, 0, 1});
    auto put = [&](int64_t row, int ea, int eb, int64_t k, int64_t d) {
        planRows[(size_t)(row - rowLo)] = PlanStep{(int)(row - rowLo), ea, eb, k, d};
    };
    for (int j = 0; j + 1 < n; ++j) {
        const int64_t r0 = r[j], r1 = r[j + 1];
        if ((r0 < rowLo && r1 < rowLo) || (r0 > rowHi && r1 > rowHi)) continue;
        if (r0 == r1) {
            put(r0, j, j, 0, 1);
            continue;
        }
        const bool down = r0 < r1;
        const int64_t ra = down ? r0 : r1, D = down ? r1 - r0 : r0 - r1;
        const int ea = down ? j : j + 1, eb = down ? j + 1 : j;
        if (D == 1) {
            if (ra >= rowLo) put(ra, ea, ea, 0, 1);
            if (ra + 1 <= rowHi) put(ra + 1, eb, eb, 0, 1);
            continue;
        }
        const int64_t k0 = std::max<int64_t>(0, rowLo - ra), k1 = std::min<int64_t>(D, rowHi - ra);
        for (int64_t k = k0; k <= k1; ++k) put(ra + k, ea, eb, k, D);
    }
    int emin = n, emax = -1;
    planSteps.clear();
    for (const PlanStep& p : planRows) {
        if (p.ea < 0) return PlanOutcome::OneByOne;
        emin = std::min({emin, p.ea, p.eb});
        emax = std::max({emax, p.ea, p.eb});
        if (p.k != 0) planSteps.push_back(p);
    }
    planEntry.resize(rows);
    for (size_t j = 0; j < rows; ++j) planEntry[j] = planRows[j].ea - emin;
    planStepTables(emin);

    plan.rowLo = rowLo;
    plan.rows = rows;
    plan.ne = (size_t)(emax - emin + 1);
    plan.se = s + emin;
    plan.consecutive = true;  // entries on successive samples: a trace's indices are its own run
    for (size_t i = 1; i < plan.ne && plan.consecutive; ++i)
        plan.consecutive = (int64_t)plan.se[i] == (int64_t)plan.se[0] + (int64_t)i;
    return PlanOutcome::Planned;
}

// A row inside a segment takes ia + ((k * step) >> 16) with step the 16.16
// quotient of the index difference by the segment height: one table of that
// term by difference for each (k, height) the plan meets. The steps' entries
// become relative to the first entry, emin.
void Gfx::planStepTables(int emin)
{
    planOffsets.clear();
    stepTable.assign(planSteps.size(), 0);
    std::vector<std::pair<std::pair<int64_t, int64_t>, size_t>>& seen = offsetKeys;
    seen.clear();
    for (size_t q = 0; q < planSteps.size(); ++q) {
        PlanStep& p = planSteps[q];
        p.ea -= emin;
        p.eb -= emin;
        const std::pair<int64_t, int64_t> key{p.d, p.k};
        // Rows of one segment come in order, so the last table is the likely
        // one; otherwise a look through the tables seen.
        size_t t = seen.size();
        if (t && seen.back().first == key) {
            t = t - 1;
        } else {
            t = 0;
            while (t < seen.size() && seen[t].first != key) ++t;
            if (t == seen.size()) {
                seen.push_back({key, planOffsets.size()});
                planOffsets.resize(planOffsets.size() + 511);
                uint8_t* o = planOffsets.data() + seen[t].second;
                for (int64_t delta = -255; delta <= 255; ++delta)
                    o[delta + 255] = (uint8_t)((p.k * quotient24(delta * 65536, p.d)) >> 16);
            }
        }
        stepTable[q] = seen[t].second;
    }
}

// Traces are given slots in the order their bands come, a new one whenever a
// band does not go on from the last trace; the bands are cut into groups of
// as many slots as keep a group's indices, entry by entry, within a few
// megabytes, and each band reduced to what it writes on every row. True when
// the views of the traces taken here stay good for the whole sweep.
bool Gfx::groupDensityBands(const DensityBand* bands, size_t count, const DensityPlan& plan,
                            const std::function<DensityTrace(int64_t)>& indices, int xmin, int xmax)
{
    const size_t kSlots = std::clamp<size_t>(((size_t)8 << 20) / plan.ne, 64, 16384) & ~(size_t)63;
    densityGroups.clear();
    densityOps.clear();
    slotTraces.clear();
    slotInfo.clear();
    DensityTrace lastInfo;
    bool haveLast = false, lastValid = false;
    int64_t lastTrace = 0;
    size_t lastSlot = 0;
    size_t b = 0;
    while (b < count) {
        DensityGroup grp{densityOps.size(), 0, slotTraces.size(), 0};
        size_t used = 0;
        if (haveLast) {  // the chain goes on from the last trace of the previous group
            slotTraces.push_back(lastTrace);
            slotInfo.push_back(lastInfo);
            lastSlot = 0;
            used = 1;
        }
        auto slotOf = [&](int64_t t, bool& valid) -> int {
            if (!(haveLast && t == lastTrace)) {
                lastInfo = indices(t);
                lastValid = lastInfo.hdr;
                slotInfo.push_back(lastInfo);
                lastSlot = used++;
                slotTraces.push_back(t);
                lastTrace = t;
                haveLast = true;
            }
            valid = lastValid;
            return (int)lastSlot;
        };
        for (; b < count && used + 2 <= kSlots; ++b) {
            DensityOp ops[2];
            int roles[2][2] = {};
            bool swapped = false;
            const int nops = bandOps(bands[b], xmin, xmax, ops, roles, swapped);
            if (nops == 0) continue;
            bool va, vb;
            const int sa = slotOf(bands[b].t1, va), sb = slotOf(bands[b].t2, vb);
            if (!va || !vb) continue;
            const int byRole[3] = {0, swapped ? sb : sa, swapped ? sa : sb};
            for (int i = 0; i < nops; ++i) {
                ops[i].l = byRole[roles[i][0]];
                ops[i].r = byRole[roles[i][1]];
                densityOps.push_back(ops[i]);
            }
        }
        grp.opsEnd = densityOps.size();
        grp.slotsEnd = slotTraces.size();
        if (grp.opsEnd > grp.opsBegin) densityGroups.push_back(grp);
    }
    // The views stay good while no two traces of the draw share a place in
    // the index cache; otherwise each is asked for again.
    if (slotInfo.empty() || slotInfo[0].places == 0) return false;
    placeTrace.assign(slotInfo[0].places, INT64_MIN);
    for (size_t i = 0; i < slotInfo.size(); ++i) {
        int64_t& held = placeTrace[slotInfo[i].place];
        if (held != INT64_MIN && held != slotTraces[i]) return false;
        held = slotTraces[i];
    }
    return true;
}

// What band d writes on each of its rows, as Draw2ColorTraceTB would: at
// most two operations, whose roles say which trace each reads (1 the trace
// at the left column, 2 the one at the right, 0 none); swapped when the
// band's first trace is the right one. None for a band wholly off the
// canvas or outside xmin..xmax.
int Gfx::bandOps(const DensityBand& d, int xmin, int xmax, DensityOp* ops, int (*roles)[2], bool& swapped) const
{
    int64_t c1 = (int64_t)d.x1 - ox, c2 = (int64_t)d.x2 - ox;
    swapped = c1 > c2;
    if (swapped) std::swap(c1, c2);
    if ((c1 < 0 && c2 - 1 < 0) || (c1 > w && c2 - 1 > w)) return 0;
    if (c1 == c2 - 1) {
        if (c1 < clipL || c1 > clipR) return 0;
        ops[0] = DensityOp{c1, c1, c1, 0, 0, 0};
        roles[0][0] = 1;
        return 1;
    }
    const bool same = c1 == c2;
    const int64_t first = same ? c2 - 1 : c1, last = same ? c1 : c2 - 1;
    const int64_t from = std::max<int64_t>({first, (int64_t)xmin, (int64_t)clipL});
    const int64_t to = std::min<int64_t>({last, (int64_t)xmax, (int64_t)clipR});
    if (from > to) return 0;
    const int leftRole = same ? 2 : 1, rightRole = same ? 1 : 2;
    if (last - first > 1) {
        ops[0] = DensityOp{first, from, to, last - first, 0, 0};
        roles[0][0] = leftRole;
        roles[0][1] = rightRole;
        return 1;
    }
    // The step is the whole difference: each column takes its own trace's
    // index.
    int nops = 0;
    if (from == first) {
        ops[nops] = DensityOp{first, first, first, 0, 0, 0};
        roles[nops++][0] = leftRole;
    }
    if (to == last) {
        ops[nops] = DensityOp{last, last, last, 0, 0, 0};
        roles[nops++][0] = rightRole;
    }
    return nops;
}

// Every pixel of a canvas not yet whitened is written once: white where no
// band reaches, the bands' colours (later) elsewhere.
void Gfx::whitenAroundBands(const DensityPlan& plan)
{
    covered.assign((size_t)w, 0);
    for (const DensityOp& o : densityOps) std::fill(covered.begin() + o.from, covered.begin() + o.to + 1, 1);
    whiteSpans.clear();
    for (int64_t x = 0; x < w;) {
        int64_t e = x;
        while (e < w && covered[(size_t)e] == covered[(size_t)x]) ++e;
        if (!covered[(size_t)x]) whiteSpans.push_back({x, e});
        x = e;
    }
    const uint32_t white = 0xFFFFFFFFu;
    const int64_t rowHi = plan.rowLo + (int64_t)plan.rows - 1;
    for (int64_t y = 0; y < h; ++y) {
        uint32_t* p = bits + (std::ptrdiff_t)y * stride;
        if (y < plan.rowLo - oy || y > rowHi - oy)
            std::fill(p, p + w, white);
        else
            for (const auto& sp : whiteSpans) std::fill(p + sp.first, p + sp.second, white);
    }
    blank = false;
}

// The indices of the group's traces on every row of the plan: entry by
// entry, 16 traces at a time (each trace's own run where the entries are its
// successive samples, else its indices gathered per entry), then the rows
// inside segments stepped from their ends; rowIdx[j] points at row j's.
void Gfx::groupIndices(const DensityGroup& grp, const DensityPlan& plan,
                       const std::function<DensityTrace(int64_t)>& indices, bool keepViews)
{
    const density::Kernels& kern = density::kernels();
    auto view = [&](size_t slot) { return keepViews ? slotInfo[slot] : indices(slotTraces[slot]); };
    const size_t used = grp.slotsEnd - grp.slotsBegin, ne = plan.ne;
    const size_t W = (used + 15) & ~(size_t)15;  // bytes per entry of the group's indices
    entryIdx.resize(ne * W + 64);
    // What the block is built from: each trace's indices, delay and length,
    // and the entries. A repaint of the same traces on the same rows finds
    // the block of the last paint as it is.
    uint64_t version = 0;
    blockNow.resize(used);
    for (size_t c = 0; c < used; ++c) {
        const DensityTrace d = view(grp.slotsBegin + c);
        version = d.version;
        blockNow[c] = BlockSource{d.idx, d.dly, d.ns, d.hdr};
    }
    const bool one = densityGroups.size() == 1;
    const bool same = one && blockValid && version == blockVersion && blockNow == blockFrom && W == blockWidth &&
                      blockEntries.size() == ne && std::equal(plan.se, plan.se + ne, blockEntries.begin());
    if (!same) {
        // A pointer into the cache must stay good until the block is
        // transposed: a trace whose place a later one of the group takes is
        // copied at once.
        lateAlias.assign(used, 0);
        const DensityTrace* info = slotInfo.data() + grp.slotsBegin;
        if (!keepViews && used && info[0].places > 0) {
            placeSeen.assign(info[0].places, 0);
            for (size_t o = used; o-- > 0;) {
                uint8_t& seen = placeSeen[info[o].place];
                lateAlias[o] = seen;
                seen = 1;
            }
        }
        slotCols.assign(W, missing.data());
        if (columns.size() < used * ne) columns.resize(used * ne);
        for (size_t c = 0; c < used; ++c) {
            const DensityTrace d = view(grp.slotsBegin + c);
            if (d.hdr) slotCols[c] = traceColumn(d, plan, lateAlias[c], columns.data() + c * ne);
        }
        kern.transpose(slotCols.data(), W, ne, entryIdx.data(), W);
    }
    blockValid = one;
    blockVersion = version;
    blockFrom = blockNow;
    blockWidth = W;
    blockEntries.assign(plan.se, plan.se + ne);

    stepIdx.resize(planSteps.size() * W + 64);
    rowIdx.resize(plan.rows);
    for (size_t j = 0; j < plan.rows; ++j) rowIdx[j] = entryIdx.data() + (size_t)planEntry[j] * W;
    const bool sameSteps = same && stepsValid && planSteps == stepsFrom;
    for (size_t q = 0; q < planSteps.size(); ++q) {
        const PlanStep& p = planSteps[q];
        uint8_t* out = stepIdx.data() + q * W;
        if (!sameSteps)
            kern.stepRow(entryIdx.data() + (size_t)p.ea * W, entryIdx.data() + (size_t)p.eb * W,
                         planOffsets.data() + stepTable[q], used, out);
        rowIdx[(size_t)p.row] = out;
    }
    stepsValid = one;
    stepsFrom = planSteps;
}

// Trace d's indices at the plan's entries: its own run where that can be
// read in place (entries on its successive samples, all of them inside the
// trace, and its place in the cache not taken before the block is built),
// else copied or gathered into out, the entries off the trace missing.
const uint8_t* Gfx::traceColumn(const DensityTrace& d, const DensityPlan& plan, bool aliased, uint8_t* out)
{
    const size_t ne = plan.ne;
    const int* se = plan.se;
    if (d.entries) {
        // Taken at the map's entries, of which the plan's are a run.
        const uintptr_t at = (uintptr_t)se, from = (uintptr_t)d.entries;
        const int64_t e0 = at >= from ? (int64_t)((at - from) / sizeof(int)) : -1;
        if (e0 < 0 || e0 + (int64_t)ne > d.ns) {
            std::memset(out, kMissingIndex, ne);
            return out;
        }
        if (!aliased) return d.idx + e0;
        std::memcpy(out, d.idx + e0, ne);
        return out;
    }
    if (!plan.consecutive) {
        for (size_t i = 0; i < ne; ++i) {
            const int64_t k = (int64_t)se[i] - d.dly;
            out[i] = (k >= 0 && k < d.ns) ? d.idx[k] : kMissingIndex;
        }
        return out;
    }
    // Entries ia .. ib-1 fall on the trace's samples, the rest read as
    // missing.
    const int64_t k0 = (int64_t)se[0] - d.dly;
    const int64_t ia = std::clamp<int64_t>(-k0, 0, (int64_t)ne);
    const int64_t ib = std::clamp<int64_t>(d.ns - k0, ia, (int64_t)ne);
    if (ia == 0 && ib == (int64_t)ne && !aliased) return d.idx + k0;
    std::memset(out, kMissingIndex, (size_t)ia);
    if (ib > ia) std::memcpy(out + ia, d.idx + k0 + ia, (size_t)(ib - ia));
    std::memset(out + ib, kMissingIndex, (size_t)((int64_t)ne - ib));
    return out;
}

// How every row of a group is written: the wider bands in their order, then
// each one-column pixel by the last band that writes its column (a wider
// band that comes later owns its columns, and an earlier wide band is
// overwritten anyway). The one-column pixels go 64 columns at a time, each
// chunk reading a run of 64 slots (a window whose slots spread wider is cut
// into several chunks); the columns the group writes make a bit mask.
Gfx::GroupColumns Gfx::groupColumns(const DensityGroup& grp)
{
    GroupColumns g;
    int64_t cmax = INT64_MIN;
    for (size_t i = grp.opsBegin; i < grp.opsEnd; ++i)
        g.cmin = std::min(g.cmin, densityOps[i].from), cmax = std::max(cmax, densityOps[i].to);
    g.span = (size_t)(cmax - g.cmin + 1);
    densityOwner.assign(g.span, -1);
    wideOps.clear();
    for (size_t i = grp.opsBegin; i < grp.opsEnd; ++i) {
        const DensityOp& o = densityOps[i];
        for (int64_t c = o.from; c <= o.to; ++c) densityOwner[(size_t)(c - g.cmin)] = (int)i;
        if (o.width > 0) wideOps.push_back(o);
    }
    pickChunks.clear();
    pickPerm.clear();
    paintMask.assign((g.span + 63) / 64, 0);
    for (size_t c0 = 0; c0 < g.span; c0 += 64) {
        const size_t c1 = std::min(g.span, c0 + 64);
        uint64_t left = 0;
        for (size_t c = c0; c < c1; ++c) {
            const int i = densityOwner[c];
            if (i < 0) {
                g.whole = false;
                continue;
            }
            paintMask[c0 / 64] |= (uint64_t)1 << (c - c0);
            if (densityOps[(size_t)i].width == 0) left |= (uint64_t)1 << (c - c0);
        }
        while (left) {
            int64_t base = INT64_MAX;
            for (uint64_t m = left; m; m &= m - 1)
                base = std::min<int64_t>(base, densityOps[(size_t)densityOwner[c0 + __builtin_ctzll(m)]].l);
            density::PickChunk k{(int64_t)c0, base, 0};
            pickPerm.resize(pickPerm.size() + 64, 0);
            uint8_t* perm = pickPerm.data() + pickPerm.size() - 64;
            for (uint64_t m = left; m; m &= m - 1) {
                const int i = __builtin_ctzll(m);
                const int64_t slot = densityOps[(size_t)densityOwner[c0 + (size_t)i]].l;
                if (slot - base >= 64) continue;
                k.mask |= (uint64_t)1 << i;
                perm[i] = (uint8_t)(slot - base);
            }
            left &= ~k.mask;
            pickChunks.push_back(k);
        }
    }
    // Where every column of the group takes the next slot's index (one
    // column per trace), a row's indices are a run of the block itself.
    if (!g.whole || !wideOps.empty() || pickChunks.empty()) return g;
    g.direct = pickChunks[0].base - pickChunks[0].out;
    for (size_t k = 0; k < pickChunks.size() && g.direct >= 0; ++k) {
        const density::PickChunk& c = pickChunks[k];
        const size_t len = std::min<size_t>(64, g.span - (size_t)c.out);
        const uint64_t all = len == 64 ? ~(uint64_t)0 : (((uint64_t)1 << len) - 1);
        bool run = c.mask == all && c.base - c.out == g.direct;
        for (size_t i = 0; i < len && run; ++i) run = pickPerm[64 * k + i] == i;
        if (!run) g.direct = -1;
    }
    return g;
}

// The pixels of every row of the group, from its indices (rowIdx) and the
// way its columns are written (g).
void Gfx::sweepDensityRows(const DensityPlan& plan, const GroupColumns& g)
{
    const density::Kernels& kern = density::kernels();
    const density::Palette& palette = densityPalette;
    uint32_t* const top = bits + (std::ptrdiff_t)(plan.rowLo - oy) * stride + g.cmin;
    if (g.direct >= 0) {
        for (size_t j = 0; j < plan.rows; ++j)
            kern.paintIndices(rowIdx[j] + g.direct, g.span, palette, nullptr, top + (std::ptrdiff_t)j * stride);
        return;
    }
    lineIdx.resize(g.span + 64);
    uint8_t* line = lineIdx.data();
    for (size_t j = 0; j < plan.rows; ++j) {
        const uint8_t* m = rowIdx[j];
        for (const DensityOp& o : wideOps) {
            const int64_t a = m[o.l], z = m[o.r];
            uint8_t* q = line + (o.from - g.cmin);
            const int64_t len = o.to - o.from + 1;
            if (a == z) {
                std::memset(q, (int)a, (size_t)len);
                continue;
            }
            const int64_t step = quotient24((z - a) * 65536, o.width);
            int64_t acc = a * 65536 + (o.from - o.first) * step;
            for (int64_t c = 0; c < len; ++c, acc += step) q[c] = (uint8_t)(acc >> 16);
        }
        kern.pickColumns(m, pickChunks.data(), pickPerm.data(), pickChunks.size(), line);
        kern.paintIndices(line, g.span, palette, g.whole ? nullptr : paintMask.data(), top + (std::ptrdiff_t)j * stride);
    }
}

void Gfx::DrawWiggleTraceTB(int x, int* s, int* r, int n, Ttr trace, int fill, double scale, int clip,
                            int fillRgb, int lineRgb)
{
    wiggle(x, s, r, n, TraceAmp(trace), fill, scale, clip, fillRgb, lineRgb);
}

void Gfx::Draw2ColorTraceTB(int x1, int* s1, int* r1, int count1, Ttr trace1, int x2, int* s2, int* r2,
                            int count2, Ttr trace2, int xmin, int xmax, double gain, int)
{
    band(x1, s1, r1, count1, TraceAmp(trace1), x2, s2, r2, count2, TraceAmp(trace2), xmin, xmax, gain);
}

void Gfx::PrepareColorTrace(int* s, int* r, int n, Ttr trace, double gain, int lo, int hi, int* outRows,
                            int* outIdx)
{
    prepareIdx(s, r, n, TraceAmp(trace), gain, lo, hi, outRows, outIdx);
}

void Gfx::DrawWiggleTraceTB(int x, int* s, int* r, int n, float* trace, int fill, double scale, int clip,
                            int fillRgb, int lineRgb)
{
    wiggle(x, s, r, n, ArrayAmp{trace}, fill, scale, clip, fillRgb, lineRgb);
}

void Gfx::Draw2ColorTraceTB(int x1, int* s1, int* r1, int count1, float* trace1, int x2, int* s2, int* r2,
                            int count2, float* trace2, int xmin, int xmax, double gain, int)
{
    band(x1, s1, r1, count1, ArrayAmp{trace1}, x2, s2, r2, count2, ArrayAmp{trace2}, xmin, xmax, gain);
}

void Gfx::PrepareColorTrace(int* s, int* r, int n, float* trace, double gain, int lo, int hi, int* outRows,
                            int* outIdx)
{
    prepareIdx(s, r, n, ArrayAmp{trace}, gain, lo, hi, outRows, outIdx);
}

void Gfx::PrepareVelTrace(int lo, int hi, int n, int* r, float* v, float* out)
{
    if (hi < lo) return;
    std::memset(out, 0xFF, sizeof(float) * (size_t)((int64_t)hi - lo + 1));
    int count;
    for (int j = 0; j + 1 < n; ++j) Ramp1F(lo, hi, r[j], r[j + 1], v[j], v[j + 1], out, count);
}

void Gfx::Draw2VelTraceTB(int x1, int count1, int* r1, float* vals1, int x2, int count2, int* r2, float* vals2,
                          int xmin, int xmax, int lo, int hi)
{
    if (count1 < 1 || count2 < 1) return;
    // Only the rows of the canvas can show.
    lo = std::max(lo, oy);
    hi = (int)std::min<int64_t>(hi, (int64_t)oy + h - 1);
    if (hi < lo || clipL > clipR) return;
    int64_t c1 = (int64_t)x1 - ox, c2 = (int64_t)x2 - ox;
    if (c1 > c2) {
        std::swap(c1, c2);
        std::swap(count1, count2);
        std::swap(r1, r2);
        std::swap(vals1, vals2);
    }
    const size_t len = (size_t)((int64_t)hi - lo + 1);
    std::vector<float> v1(len), v2(len);
    PrepareVelTrace(lo, hi, count1, r1, vals1, v1.data());
    PrepareVelTrace(lo, hi, count2, r2, vals2, v2.data());
    const int64_t cmin = (int64_t)xmin - ox, cmax = (int64_t)xmax - ox;
    for (size_t j = 0; j < len; ++j) {
        const float a = v1[j], b = v2[j];
        if (!(a >= 0) || !(b >= 0)) continue;
        const int row = (int)((int64_t)lo + (int64_t)j - oy);
        if (c1 == c2) {
            if (c1 >= clipL && c1 <= clipR) SetPixel(Trunc(a), (int)c1, row);
            continue;
        }
        const float step = (b - a) / (float)(c2 - c1);
        const int64_t from = std::max<int64_t>({c1, cmin, (int64_t)clipL});
        const int64_t to = std::min<int64_t>({c2, cmax, (int64_t)clipR});
        for (int64_t c = from; c <= to; ++c) SetPixel(Trunc(a + step * (float)(c - c1)), (int)c, row);
    }
}
