// Header-value band above the section: one row of values per header name,
// one value per visible trace (thinned so that values do not overlap), with
// tick marks at the trace positions. It shares the section's horizontal
// mapping and always fills its view's height.
#ifndef VEMLOR_GFXOBJSEISHDRS_H
#define VEMLOR_GFXOBJSEISHDRS_H

#include "gfxobj.h"

#include <QList>
#include <QString>

// Text of a header value in the band: "%d" when the value is integral and
// fits an int, else "%g" (NaN and infinities included).
QString HdrValueText(double value);

class GfxObjSeisHdrs : public GfxObjSeis
{
    Q_OBJECT

public:
    explicit GfxObjSeisHdrs(QObject* parent = nullptr);

    // Replaces the names (the last one is the bottom row) and presets.
    void setHdrList(QList<QString> names);
    const QList<QString>& HdrList() const { return hdrList; }

    // 0, and the world y of the row at the canvas height: the band's
    // vertical extent is its view's, not its own.
    double Y1() const override;
    double Y2() const override;
    void DoDraw() override;

private:
    QList<QString> hdrList;
};

#endif
