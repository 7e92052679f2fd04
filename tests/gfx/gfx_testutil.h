// Shared by the canvas, view, source and section tests: a Qt application for
// fonts and widgets, canvases bound to a rectangle without a target, pixel
// sets to compare pictures, and the forms of the density kernels to try.
#ifndef VEMLOR_GFX_TESTUTIL_H
#define VEMLOR_GFX_TESTUTIL_H

#include "gfx.h"
#include "gfxdensity.h"
#include "vemlortest.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace gfxtest {

using Pixels = std::set<std::pair<int, int>>;

// Every form of the density kernels this processor has, plain first.
inline std::vector<density::Forms> densityForms()
{
    std::vector<density::Forms> f;
    for (density::Forms g : {density::Forms::Plain, density::Forms::Avx2, density::Forms::Avx512})
        if (g <= density::widestForms()) f.push_back(g);
    return f;
}

// Binds g to the rectangle (x, y, w, h) of a paint without a target.
inline void bind(Gfx& g, int x, int y, int w, int h)
{
    QRect r(x, y, w, h);
    g.SetViewPort(nullptr, &r);
}

// The raw 32-bit value at canvas (x, y), alpha byte included.
inline unsigned raw(const QImage& img, int x, int y)
{
    return reinterpret_cast<const unsigned*>(img.constScanLine(y))[x];
}

// Canvas coordinates of every pixel with the given raw value.
inline Pixels pixelsOf(const QImage& img, unsigned value)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (raw(img, x, y) == value) p.insert({x, y});
    return p;
}

inline Pixels nonWhite(const QImage& img)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (raw(img, x, y) != 0xFFFFFFFFu) p.insert({x, y});
    return p;
}

// Number of pixels that differ between two images of one size.
inline int differences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (raw(a, x, y) != raw(b, x, y)) ++n;
    return n;
}

// A big-endian SEG-Y file of IEEE samples (format 5): EBCDIC blanks for the
// text header, the interval (microseconds), sample count and format in the
// binary header, and zero trace headers but for the sample count and
// interval. False when the file cannot be written.
inline bool writeSegy(const QString& path, const std::vector<std::vector<float>>& traces, int siUs)
{
    const int ns = traces.empty() ? 0 : (int)traces[0].size();
    QByteArray b(3600, '\0');
    std::memset(b.data(), 0x40, 3200);
    for (int line = 0; line < 40; ++line) b[line * 80] = (char)0xC3;
    auto put16 = [](char* p, int v) { p[0] = (char)(v >> 8), p[1] = (char)v; };
    put16(b.data() + 3216, siUs);
    put16(b.data() + 3220, ns);
    put16(b.data() + 3224, 5);
    for (const std::vector<float>& t : traces) {
        QByteArray tr(240 + 4 * ns, '\0');
        put16(tr.data() + 114, ns);
        put16(tr.data() + 116, siUs);
        for (int k = 0; k < ns; ++k) {
            uint32_t u;
            std::memcpy(&u, &t[(size_t)k], 4);
            u = __builtin_bswap32(u);
            std::memcpy(tr.data() + 240 + 4 * k, &u, 4);
        }
        b += tr;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

}  // namespace gfxtest

#endif
