// Data source over one open seismic file (not owned).
#ifndef VEMLOR_GFXSRCFILE_H
#define VEMLOR_GFXSRCFILE_H

#include "gfxsrcseis.h"

class GfxSrcFile : public GfxSrcSeis
{
    Q_OBJECT

public:
    explicit GfxSrcFile(QObject* parent = nullptr);
    // Unregisters from the attached file.
    ~GfxSrcFile() override;

    double Tx(double x) override;
    double Tp(int i) override;
    float* Ts(int i) override;
    Ttr Tt(qint64 i) override;
    double Th(int i, int j) override;
    double Th(int i, QString name) override;
    int Nt() const override;
    int Ns() override;

public slots:
    // Attaches file (null detaches), caches its geometry and presets every
    // linked object. The file calls it with null when it is destroyed.
    virtual void setSfile(SeisFile* file);

public:
    virtual char* GetTraceHeader(int i);

    // The attached file; the owner reads it as its current open file.
    SeisFile* sfile = nullptr;
};

#endif
