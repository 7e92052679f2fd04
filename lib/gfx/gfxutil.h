// Small numeric helpers of the display: rounding to pixels, integer line
// stepping, fixed-point ramps, colour palettes and string conversion.
#ifndef VEMLOR_GFXUTIL_H
#define VEMLOR_GFXUTIL_H

#include <QList>
#include <QString>

#include <string>

// Half away from zero, saturated to +-2147483647; NaN gives 0.
int Round(double x);

// Truncation towards zero, saturated to +-2147483647; NaN gives 0. Every
// double that becomes a pixel coordinate or a count goes through it, because
// a plain cast of an out-of-range double is undefined.
int Trunc(double x);

// Integer line from (x1, y1) to (x2, y2) with one point per x step (the first
// and last points being the two ends). xs and ys must hold abs(x2 - x1) + 1
// entries. Returns the number of points written.
int Bresenham(int x1, int y1, int x2, int y2, int* xs, int* ys);

// 16.16 fixed-point ramp of a value from va at coordinate a to vb at b, for
// the coordinates min(a, b) .. max(a, b), lowest first. pos (when not null)
// receives the coordinates, val the values; count the number written. Both
// arrays must hold abs(b - a) + 1 entries.
void iRamp(int a, int b, int va, int vb, int* pos, int* val, int& count);

// The same ramp (int 16.16, respectively float), writing out[c - lo] only for
// the coordinates lo <= c <= hi; count is the number of writes.
void Ramp1A(int lo, int hi, int a, int b, int va, int vb, int* out, int& count);
void Ramp1F(int lo, int hi, int a, int b, float va, float vb, float* out, int& count);

// Intersection of the ranges [a1, b1] and [a2, b2] (each in either order).
// False when it is empty.
bool RangeIntersect(int a1, int b1, int a2, int b2, int& lo, int& hi);

// Opaque pixel value of a colour.
unsigned RGB24(int r, int g, int b);

// 256-entry colour tables from n colour stops. The stops are sorted by
// position; colours are interpolated linearly between them; a position shared
// by several stops keeps the first. Fewer than two distinct positions give one
// flat colour; more than 256 stops use the first 256.
void CreatePalette24(unsigned* colours, int* positions, unsigned* out, int n);
void CreatePalette24(unsigned* colours, double* values, double vmin, double vmax, unsigned* out, int n);
QList<unsigned int> CreatePalette24(unsigned* colours, double* values, double vmin, double vmax, int n);

// s as UTF-8 in a static buffer of 2048 bytes (cut to 2047 bytes); valid
// until the next call. GUI thread only.
const char* q2s(QString s);
std::string q2S(QString s);

#endif
