// Shared by the section tests written after the first ones: a section drawn
// straight into a canvas with the geometry a view's paint would hand over.
#ifndef VEMLOR_SECT_TESTUTIL_H
#define VEMLOR_SECT_TESTUTIL_H

#include "gfx.h"
#include "gfxobjseissect.h"
#include "gfxsrcseis.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace gfxtest {

// The canvas extent of g for sect, as GfxObj::Draw sets it.
inline void place(GfxObjSeisSect& sect, Gfx& g)
{
    sect.gfx = &g;
    sect.canvasLeft = g.OriginX(), sect.canvasTop = g.OriginY();
    sect.canvasWidth = g.Width(), sect.canvasHeight = g.Height();
    sect.canvasRight = sect.canvasLeft + sect.canvasWidth;
    sect.canvasBottom = sect.canvasTop + sect.canvasHeight;
}

// One paint of sect on g: the map rebuilt when stale, then the draw.
inline void paint(GfxObjSeisSect& sect, Gfx& g)
{
    place(sect, g);
    if (sect.NeedPreset()) sect.DoPreset();
    sect.DoDraw();
}

// The colour bands of sect on g, found as the plain walk over every trace
// in view finds them and drawn one by one with Draw2ColorTraceTB: the
// drawing that the section's own bands must equal. sect's canvas extent
// and mapping are those of its last paint; gain is the colour gain as the
// section hands it to the rasteriser (its Gc() times 128).
inline void bandsOneByOne(GfxObjSeisSect& sect, GfxSrcSeis& s, Gfx& g, double gain)
{
    int* ms = const_cast<int*>(sect.MapSamples());
    int* mr = const_cast<int*>(sect.MapRows());
    const int n = sect.MapEntries();
    const int64_t Nt = s.Nt();
    int64_t first = Trunc(s.Tx(sect.wx(sect.canvasLeft))), last = Trunc(s.Tx(sect.wx(sect.canvasRight)));
    if (first > last) std::swap(first, last);
    first = std::max<int64_t>(first, 0);
    if (last < 0) last = Nt - 1;
    last = std::min(last, Nt - 1);
    int64_t firstX = Trunc(s.Tx(sect.X1())), lastX = Trunc(s.Tx(sect.X2()));
    if (firstX > lastX) std::swap(firstX, lastX);
    firstX = std::max<int64_t>(firstX, 0);
    if (lastX < 0) lastX = Nt - 1;
    lastX = std::min(lastX, Nt - 1);
    int64_t prev = first - 2;
    double p = sect.px(s.Tp((int)prev));
    for (int64_t j = first - 1; j <= last + 1; ++j) {
        const double q = sect.px(s.Tp((int)j));
        if (q == p || j < firstX || j > lastX) continue;
        const Ttr a = s.Tt(prev), b = s.Tt(j);
        if (a.hdr && b.hdr)
            g.Draw2ColorTraceTB(Trunc(p), ms, mr, n, a, Trunc(q), ms, mr, n, b, 0, sect.canvasWidth + 1,
                                gain, 0);
        prev = j;
        p = q;
    }
}

}  // namespace gfxtest

#endif
