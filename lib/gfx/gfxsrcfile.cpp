/*
 * Passes the seismic source's queries to an attached SeisFile, answering 0, null or an empty Ttr
 * while none is attached. setSfile moves the link from the old file to the new one, copies its
 * geometry into the inherited fields, then calls Invalidate so every linked object presets.
 */
#include "gfxsrcfile.h"

GfxSrcFile::GfxSrcFile(QObject* parent) : GfxSrcSeis(parent) {}

GfxSrcFile::~GfxSrcFile()
{
    if (sfile) sfile->UnRegisterLink(this);
    sfile = nullptr;
}

void GfxSrcFile::setSfile(SeisFile* file)
{
    if (sfile) sfile->UnRegisterLink(this);
    sfile = file;
    if (file) {
        file->RegisterLink(this);
        nt = file->Nt();
        ns = file->Ns();
        si = file->Si();
        ti = file->Ti();
    } else {
        // Detached, the counts go to 0 while si and ti keep nonzero defaults.
        nt = 0;
        ns = 0;
        si = 0.04;
        ti = 1.0;
    }
    Invalidate();
}

double GfxSrcFile::Tx(double x)
{
    return sfile ? sfile->Tx(x) : 0.0;
}

double GfxSrcFile::Tp(int i)
{
    return sfile ? sfile->Tp(i) : 0.0;
}

float* GfxSrcFile::Ts(int i)
{
    return sfile ? sfile->Ts(i) : nullptr;
}

Ttr GfxSrcFile::Tt(qint64 i)
{
    return sfile ? sfile->Tt(i) : Ttr();
}

double GfxSrcFile::Th(int i, int j)
{
    return sfile ? sfile->Th((long long)i, j) : 0.0;
}

double GfxSrcFile::Th(int i, QString name)
{
    return sfile ? sfile->Th((long long)i, name) : 0.0;
}

int GfxSrcFile::Nt() const
{
    return sfile ? sfile->Nt() : 0;
}

int GfxSrcFile::Ns()
{
    return sfile ? sfile->Ns() : 0;
}

char* GfxSrcFile::GetTraceHeader(int)
{
    return nullptr;
}
