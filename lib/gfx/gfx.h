// Off-screen raster canvas of one paint of a drawing view.
//
// Two integer coordinate systems meet here and must not be mixed:
//  - view coordinates: pixels of the view widget; every primitive and
//    rasteriser takes them;
//  - canvas coordinates: view coordinates minus the canvas origin (the
//    top-left corner of the exposed rectangle); mSetPixel and SetPixel take
//    them, and the trim box is kept in them.
//
// Colours are either raw 32-bit pixel values (0xAARRGGBB; the canvas always
// writes them opaque) or palette indices 0..255.
//
// Nothing drawn here can reach outside the canvas or the trim box: every
// line, span and trace segment is clipped before it is stepped through, so a
// primitive that is mostly off the canvas costs only its visible part.
#ifndef VEMLOR_GFX_H
#define VEMLOR_GFX_H

#include "gfxdensity.h"
#include "gfxutil.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct Ttr;

class Gfx
{
public:
    Gfx();
    ~Gfx();
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // ---- set-up of one paint ----------------------------------------------
    // Binds the canvas to the exposed rectangle of one paint: the image takes
    // its size (reused when the size repeats) and starts white.
    void SetViewPort(QPainter* target, QRect* rect);
    // Copies the image onto the target painter at the canvas origin.
    void Paint();
    // Clip box in view coordinates (either order, inclusive), for the pixel
    // writers and for the text painter.
    void SetTrim(int x1, int x2, int y1, int y2);
    // Ends the clip box for the pixel writers (the text clip stays until the
    // next SetTrim or SetViewPort).
    void ClrTrim();
    // Entries 0 .. size-1 from the list, the rest the grey ramp.
    void SetPalette(QList<unsigned int> colours);
    // Entry i, or entry 0 for an index outside 0..255.
    unsigned int GetPalColor(int i) const;

    // ---- pixel writers (canvas coordinates) ---------------------------------
    void mSetPixel(int rgb, int x, int y)
    {
        whiten();
        if (x >= clipL && x <= clipR && y >= clipT && y <= clipB)
            bits[(std::ptrdiff_t)y * stride + x] = (uint32_t)rgb | 0xFF000000u;
    }
    void SetPixel(int index, int x, int y)
    {
        mSetPixel((int)pal[index < 0 ? 0 : (index > 255 ? 255 : index)], x, y);
    }

    // ---- primitives (view coordinates) --------------------------------------
    void DrawLine(int x1, int y1, int x2, int y2, int rgb);
    void DrawLine(int x1, int y1, int x2, int y2, int rgb, int width, int edge);
    void DrawPLine(int* xs, int* ys, int* rgbs, int* widths, int n, int edge);
    void DrawPLine(int* xs, int* ys, int* rgbs, int n, int width);
    void DrawPLine(int* xs, int* ys, int n, int rgb, int width);
    void DrawHLine(int y, int x1, int x2, int thickness, int rgb);
    void DrawVLine(int x, int y1, int y2, int thickness, int rgb);
    void DrawRect(int x1, int y1, int x2, int y2, int rgb);
    void FillRect(int x1, int y1, int x2, int y2, int rgb);
    void DrawCircle(int cx, int cy, int r, int rgb);
    void DrawCircle(int cx, int cy, int r, int rgb, int width, int edge);
    void FillCircle(int cx, int cy, int r, int rgb);
    void DrawRampLine(int x1, int y1, int x2, int y2, int i1, int i2);
    void DrawRampLine(int x1, int y1, int x2, int y2, int i1, int i2, int width);
    // Text with its baseline starting at (x, y), turned counter-clockwise by
    // angle degrees, in a typewriter font of pixelSize pixels; box puts a
    // white rectangle behind it.
    void DrawText(int x, int y, QString text, int rgb, double angle, int pixelSize, bool box);
    int GetTextHeight();
    int GetTextWidth(QString text);
    // The pixels that the glyphs of text cover when DrawText puts them
    // unturned at (0, 0): rows above the baseline are negative.
    QRect GetTextInk(QString text, int pixelSize);

    // ---- trace rasterisers (view coordinates) -------------------------------
    // The map (s, r, n) gives for entry k the sample index s[k] drawn at view
    // row r[k]. The Ttr forms read samples below the trace's delay or past its
    // end as 0; the float forms read trace[s] unchecked.
    void DrawWiggleTraceTB(int x, int* s, int* r, int n, Ttr trace, int fill, double scale, int clip,
                           int fillRgb, int lineRgb);
    void DrawWiggleTraceTB(int x, int* s, int* r, int n, float* trace, int fill, double scale, int clip,
                           int fillRgb, int lineRgb);
    // Colour band between two neighbouring traces; xmin and xmax limit the
    // painted columns in canvas coordinates; reserved is not read.
    void Draw2ColorTraceTB(int x1, int* s1, int* r1, int count1, Ttr trace1, int x2, int* s2, int* r2,
                           int count2, Ttr trace2, int xmin, int xmax, double gain, int reserved);
    void Draw2ColorTraceTB(int x1, int* s1, int* r1, int count1, float* trace1, int x2, int* s2, int* r2,
                           int count2, float* trace2, int xmin, int xmax, double gain, int reserved);
    // Palette indices of one trace for the rows lo..hi: outRows[row - lo] and
    // outIdx[row - lo] for every row that a map segment covers (both arrays
    // hold hi - lo + 1 entries).
    void PrepareColorTrace(int* s, int* r, int n, Ttr trace, double gain, int lo, int hi, int* outRows,
                           int* outIdx);
    void PrepareColorTrace(int* s, int* r, int n, float* trace, double gain, int lo, int hi, int* outRows,
                           int* outIdx);
    // Band whose palette indices are given directly per map row.
    void Draw2VelTraceTB(int x1, int count1, int* r1, float* vals1, int x2, int count2, int* r2, float* vals2,
                         int xmin, int xmax, int lo, int hi);
    void PrepareVelTrace(int lo, int hi, int n, int* r, float* v, float* out);

    // ---- geometry of the current paint --------------------------------------
    int Width() const { return w; }
    int Height() const { return h; }
    int OriginX() const { return ox; }
    int OriginY() const { return oy; }
    bool Trimmed() const { return trim; }
    const QImage& Image() const
    {
        const_cast<Gfx*>(this)->whiten();
        return img;
    }

private:
    // The section draws all its colour bands in one pass over one map.
    friend class GfxObjSeisSect;
    // Band between traces t1 at view column x1 and t2 at x2, as one
    // Draw2ColorTraceTB call would draw it.
    struct DensityBand {
        int x1, x2;
        int64_t t1, t2;
    };
    // Draws the bands, in order, exactly as Draw2ColorTraceTB would draw each
    // with (s, r, n) as both maps at gain. indices(t) gives trace t's palette
    // indices at that gain; trace(t) its view, asked for only where the
    // bands are drawn one by one (a map of one entry).
    void densityBands(const int* s, const int* r, int n, const DensityBand* bands, size_t count,
                      const std::function<Ttr(int64_t)>& trace,
                      const std::function<DensityTrace(int64_t)>& indices, int xmin, int xmax, double gain);

    // The image starts white: a new paint only marks it so, and the first
    // write or read whitens it, unless the density bands, written first,
    // whiten just the pixels they do not cover.
    void whiten()
    {
        if (blank) whitenNow();
    }
    void whitenNow();

    template <class Amp>
    void wiggle(int x, const int* s, const int* r, int n, const Amp& amp, int fill, double scale, int clip,
                int fillRgb, int lineRgb);
    template <class Amp>
    void prepareIdx(const int* s, const int* r, int n, const Amp& amp, double gain, int lo, int hi,
                    int* outRows, int* outIdx);
    template <class Amp>
    void band(int x1, const int* s1, const int* r1, int count1, const Amp& amp1, int x2, const int* s2,
              const int* r2, int count2, const Amp& amp2, int xmin, int xmax, double gain);

    // Canvas-coordinate workers on 64-bit coordinates, clipped before they
    // step.
    void lineC(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int rgb);
    void spanC(int64_t y, int64_t x1, int64_t x2, int rgb);
    void colC(int64_t x, int64_t y1, int64_t y2, int rgb);
    void rampC(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int i1, int i2);
    void circleC(int64_t cx, int64_t cy, int r, int rgb);
    void updateClip();

    int w = 0, h = 0;
    int ox = 0, oy = 0;
    int trimL = 0, trimR = 0, trimT = 0, trimB = 0;
    bool trim = false;
    // The box that the pixel writers accept: canvas and trim intersected,
    // inclusive; empty (L > R) without a canvas.
    int clipL = 0, clipR = -1, clipT = 0, clipB = -1;
    // Palette indices per row of the two traces of a colour band, kept
    // between calls so that a band allocates nothing once the canvas has
    // seen the visible height.
    std::vector<int> idx1, idx2;
    // One row of the bands in the plan of the map.
    struct PlanStep {
        int row, ea, eb;  // row of the band; entries of its upper and lower segment ends
        int64_t k, d;     // row k of a segment d rows high; k 0: entry ea itself
        bool operator==(const PlanStep& o) const
        {
            return row == o.row && ea == o.ea && eb == o.eb && k == o.k && d == o.d;
        }
    };
    // One band of a group reduced to what each of its rows writes.
    struct DensityOp {
        int64_t first, from, to, width;  // width 0: the one column first, straight from l
        int l, r;                        // slots of the left and right traces
    };
    struct DensityGroup {
        size_t opsBegin, opsEnd, slotsBegin, slotsEnd;
    };
    // The rows of the bands (view rows rowLo .. rowLo + rows - 1) and the
    // entries of the map they take their samples from, se[0 .. ne-1];
    // consecutive when those are successive samples.
    struct DensityPlan {
        int64_t rowLo = 0;
        size_t rows = 0, ne = 0;
        const int* se = nullptr;
        bool consecutive = true;
    };
    enum class PlanOutcome { Nothing, OneByOne, Planned };
    // How each row of a group is written: its columns cmin .. cmin + span - 1,
    // whether the group writes every one of them, and, where each column
    // takes the next slot's index, the slot of the first column (else -1).
    struct GroupColumns {
        int64_t cmin = INT64_MAX;
        size_t span = 0;
        bool whole = true;
        int64_t direct = -1;
    };
    // The steps of densityBands.
    PlanOutcome planDensityRows(const int* s, const int* r, int n, DensityPlan& plan);
    void planStepTables(int emin);
    bool groupDensityBands(const DensityBand* bands, size_t count, const DensityPlan& plan,
                           const std::function<DensityTrace(int64_t)>& indices, int xmin, int xmax);
    int bandOps(const DensityBand& d, int xmin, int xmax, DensityOp* ops, int (*roles)[2], bool& swapped) const;
    void whitenAroundBands(const DensityPlan& plan);
    void groupIndices(const DensityGroup& grp, const DensityPlan& plan,
                      const std::function<DensityTrace(int64_t)>& indices, bool keepViews);
    static const uint8_t* traceColumn(const DensityTrace& d, const DensityPlan& plan, bool aliased, uint8_t* out);
    GroupColumns groupColumns(const DensityGroup& grp);
    void sweepDensityRows(const DensityPlan& plan, const GroupColumns& g);

    // Work memory of densityBands, kept between paints: the row plan of the
    // map (every row; the rows inside a segment, with their offset tables;
    // the entry of each row), the bands cut into groups of traces and what
    // each band writes on a row, the group's indices entry by entry and row
    // by row, and one row of indices across the group's columns.
    std::vector<PlanStep> planRows, planSteps;
    std::vector<int> planEntry;
    std::vector<uint8_t> planOffsets;
    std::vector<size_t> stepTable;
    std::vector<std::pair<std::pair<int64_t, int64_t>, size_t>> offsetKeys;
    std::vector<DensityOp> densityOps, wideOps;
    std::vector<DensityGroup> densityGroups;
    std::vector<int64_t> slotTraces;
    std::vector<DensityTrace> slotInfo;  // each slot's trace as the walk found it
    std::vector<int> densityOwner;
    std::vector<uint8_t> covered, missing, columns, entryIdx, stepIdx, lineIdx, pickPerm;
    std::vector<const uint8_t*> rowIdx, slotCols;
    // What the block of indices entry by entry (entryIdx) and the rows
    // inside segments (stepIdx) were built from.
    struct BlockSource {
        const uint8_t* idx;
        int64_t dly, ns;
        bool hdr;
        bool operator==(const BlockSource& o) const
        {
            return idx == o.idx && dly == o.dly && ns == o.ns && hdr == o.hdr;
        }
    };
    std::vector<BlockSource> blockNow, blockFrom;
    std::vector<int> blockEntries;
    bool blockValid = false, stepsValid = false;
    uint64_t blockVersion = 0;
    size_t blockWidth = 0;
    std::vector<PlanStep> stepsFrom;
    std::vector<uint8_t> lateAlias, placeSeen;
    std::vector<int64_t> placeTrace;
    std::vector<std::pair<int64_t, int64_t>> whiteSpans;
    std::vector<density::PickChunk> pickChunks;
    std::vector<uint64_t> paintMask;
    density::Palette densityPalette;
    bool blank = false;
    QFont font;
    QImage img;
    QPainter* target = nullptr;
    QPainter painter;
    uint32_t* bits = nullptr;
    int stride = 0;
    unsigned int pal[256];
};

#endif
