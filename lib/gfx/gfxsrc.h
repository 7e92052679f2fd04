// Data source base: keeps the drawing objects linked to it (owning none).
#ifndef VEMLOR_GFXSRC_H
#define VEMLOR_GFXSRC_H

#include <QList>
#include <QObject>

class GfxObj;

class GfxSrc : public QObject
{
    Q_OBJECT

public:
    explicit GfxSrc(QObject* parent = nullptr);
    // Detaches every object still linked: each one is left without a source.
    ~GfxSrc() override;

    // Called by GfxObj::setSrc and by a drawing object's destructor only.
    void RegisterLink(GfxObj* obj);
    void UnRegisterLink(GfxObj* obj);
    const QList<GfxObj*>& Links() const { return links; }

    virtual void Clear();

protected:
    QList<GfxObj*> links;
};

#endif
