// Header-name column beside the header band: the band's row names,
// bottom-up, in a frame around the whole view.
#ifndef VEMLOR_GFXOBJHSRSLAB_H
#define VEMLOR_GFXOBJHSRSLAB_H

#include "gfxobj.h"

#include <QList>
#include <QString>

class GfxObjHsrsLab : public GfxObj
{
    Q_OBJECT

public:
    explicit GfxObjHsrsLab(QObject* parent = nullptr);

    // Replaces the names (the last one is drawn lowest) and presets.
    void setHdrList(QList<QString> names);
    const QList<QString>& HdrList() const { return hdrList; }

    void DoDraw() override;

private:
    QList<QString> hdrList;
};

#endif
