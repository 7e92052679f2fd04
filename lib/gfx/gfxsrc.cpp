#include "gfxsrc.h"

#include "gfxobj.h"

GfxSrc::GfxSrc(QObject* parent) : QObject(parent) {}

GfxSrc::~GfxSrc()
{
    // Each detach removes the object from the list, so take the first until
    // none is left.
    while (!links.isEmpty()) {
        GfxObj* obj = links.first();
        links.removeAll(obj);
        if (obj->Src() == this) obj->setSrc(nullptr);
    }
}

void GfxSrc::RegisterLink(GfxObj* obj)
{
    links.append(obj);
}

void GfxSrc::UnRegisterLink(GfxObj* obj)
{
    links.removeAll(obj);
}

void GfxSrc::Clear() {}
