/*
 * Holds a seismic source's cached geometry and trace positions, with default answers of zero, null
 * or an empty Ttr that subclasses override. Invalidate bumps the generation and presets every
 * linked object, so each geometry change, as in setTo, makes the drawing objects rebuild.
 */
#include "gfxsrcseis.h"

#include "gfxobj.h"

GfxSrcSeis::GfxSrcSeis(QObject* parent) : GfxSrc(parent) {}

GfxSrcSeis::~GfxSrcSeis()
{
    GfxSrcSeis::Clear();
}

void GfxSrcSeis::Clear()
{
    tpos.clear();
    nt = 0;
    to = 0;
}

void GfxSrcSeis::Invalidate()
{
    ++generation;
    // Iterates over a copy so the loop does not depend on links staying unchanged during the
    // Preset calls.
    const QList<GfxObj*> objs = links;
    for (GfxObj* obj : objs) obj->Preset();
}

void GfxSrcSeis::setTo(double t)
{
    to = t;
    Invalidate();
}

double GfxSrcSeis::Tx(double x)
{
    if (x < 0) return 0;
    // With nt 0, any x >= 0 returns -1.
    if (x >= nt) return nt - 1;
    return x;
}

double GfxSrcSeis::Tp(int i)
{
    if (!tpos.empty() && i >= 0 && i < nt && (size_t)i < tpos.size()) return tpos[(size_t)i];
    return 0;
}

float* GfxSrcSeis::Ts(int)
{
    return nullptr;
}

Ttr GfxSrcSeis::Tt(qint64)
{
    return Ttr();
}

double GfxSrcSeis::To()
{
    return to;
}

double GfxSrcSeis::Th(int, int)
{
    return 0;
}

double GfxSrcSeis::Th(int, QString)
{
    return 0;
}

double GfxSrcSeis::Si()
{
    return si;
}

double GfxSrcSeis::Ti()
{
    return ti;
}

int GfxSrcSeis::Nt() const
{
    return nt;
}

int GfxSrcSeis::Ns()
{
    return ns;
}

void GfxSrcSeis::setTh(int, int, double) {}
void GfxSrcSeis::setNt(int) {}
void GfxSrcSeis::setNs(int) {}
