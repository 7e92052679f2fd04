// The seismic section: every visible trace as a variable-density band, a
// wiggle with optional lobe fill, or both; the selected trace; time lines.
// World x of trace i is the source's Tp(i); world y of sample k is
// To + k * Si (seconds).
#ifndef VEMLOR_GFXOBJSEISSECT_H
#define VEMLOR_GFXOBJSEISSECT_H

#include "gfx.h"
#include "gfxdensity.h"
#include "gfxobj.h"

#include <vector>

class GfxObjSeisSect : public GfxObjSeis
{
    Q_OBJECT

public:
    explicit GfxObjSeisSect(QObject* parent = nullptr);

    // Largest absolute sample of the selected trace; 0 without one.
    float getSelMaxAmp() const;

    // Builds the sample-to-row map shared by every trace of a draw.
    void DoPreset() override;
    void DoDraw() override;

    // The map: entry k draws sample MapSamples()[k] at view row MapRows()[k].
    int MapEntries() const { return entries; }
    const int* MapSamples() const { return mapS.data(); }
    const int* MapRows() const { return mapR.data(); }

    // Palette indices kept for the colour bands (the traces last drawn).
    const DensityIndexCache& DensityIndices() const { return indexCache; }

    int selTrace = -1;      // selected trace, -1 none
    double timeStep = 0.1;  // seconds between time lines
    bool timeLines = false;

protected:
    void SrcChanged() override;

private:
    void drawTimeLines();

    std::vector<int> mapS, mapR;
    int entries = 0;
    uint64_t mapVersion = 1;  // changes with every rebuild of the map
    std::vector<Gfx::DensityBand> bands;  // colour bands of one draw, kept for their memory
    DensityIndexCache indexCache;
};

#endif
