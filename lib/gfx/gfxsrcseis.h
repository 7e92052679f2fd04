// Seismic data source interface with neutral answers (no traces); the file
// source answers it from an open seismic file.
#ifndef VEMLOR_GFXSRCSEIS_H
#define VEMLOR_GFXSRCSEIS_H

#include "gfxsrc.h"
#include "seisfile.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class GfxSrcSeis : public GfxSrc
{
    Q_OBJECT

public:
    explicit GfxSrcSeis(QObject* parent = nullptr);
    ~GfxSrcSeis() override;

    void Clear() override;
public slots:
    // The data changed: every linked object rebuilds and repaints.
    virtual void Invalidate();

public:
    // Time of the first sample (seconds).
    virtual void setTo(double t);
    // Trace index (fractional) of world x, clamped to 0 .. Nt - 1.
    virtual double Tx(double x);
    // World x of trace i. The positions run one way over the traces (each
    // at least, or each at most, the one before), as Tx, their inverse,
    // takes for granted: the drawing objects rely on it to find the traces
    // of a pixel column without visiting every trace.
    virtual double Tp(int i);
    virtual float* Ts(int i);
    virtual Ttr Tt(qint64 i);
    virtual double To();
    virtual double Th(int i, int j);
    virtual double Th(int i, QString name);
    virtual double Si();
    virtual double Ti();
    virtual int Nt() const;
    virtual int Ns();
    virtual void setTh(int i, int j, double v);
    virtual void setNt(int n);
    virtual void setNs(int n);

    // Counts the invalidations: whatever was derived from the traces (the
    // section's palette indices) holds while it stays the same.
    quint64 Generation() const { return generation; }

protected:
    quint64 generation = 0;
    int nt = 0;
    int ns = 0;
    double to = 0;
    double si = 0.004;
    double ti = 25.0;
    std::vector<float> tpos;  // optional per-trace world positions
};

#endif
