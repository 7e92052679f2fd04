// Shared by the section tests written after the first ones: a section drawn
// straight into a canvas with the geometry a view's paint would hand over.
#ifndef VEMLOR_SECT_TESTUTIL_H
#define VEMLOR_SECT_TESTUTIL_H

#include "gfx.h"
#include "gfxobjseissect.h"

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

}  // namespace gfxtest

#endif
