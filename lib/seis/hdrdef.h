// Trace-header field definitions: one field (TrHdrDef), the ordered list of a
// file kind with its index by short name (TrHdrDefList), and the global map
// of all lists (TraceHdrsSet).
#ifndef VEMLOR_HDRDEF_H
#define VEMLOR_HDRDEF_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "seistrexpr.h"
#include "util2.h"

// One trace-header field. A stored value when its expression text is empty
// (read at pos with fmt; fmt 0 is the trace index), else computed by expr.
class TrHdrDef {
public:
    // A stored value with an empty expression; origin true marks a field the
    // user defined.
    TrHdrDef(QString name, QString desc, int fmt, int pos, bool origin);
    // fmt -1, pos 1, origin 0: the fields are set afterwards.
    TrHdrDef();
    // fmt -2, pos 1, origin 1; the text is not taken over: the expression
    // starts empty and the caller sets it.
    TrHdrDef(QString name, QString desc, QString text);

    // "first-last" byte of a stored value (fmt > 0), else "".
    QString bytesStr() const;

    // Bytes taken by the stored value: fmt modulo 10 for fmt > 0, else 0.
    int size() const { return fmt > 0 ? fmt % 10 : 0; }
    // Whether the value bytes pos .. pos + size() - 1 lie inside a header of
    // hdrLen bytes. False for fmt <= 0 (nothing stored at pos). Definitions
    // come from the user and the settings unchecked: readers and writers of
    // header bytes must test this first, reading 0 and writing nothing when
    // it fails.
    bool inHeader(int hdrLen) const { return fieldInHeader(pos, fmt, hdrLen); }
    // The same test for a position and code not (yet) held in a definition;
    // computed without overflow for any int arguments.
    static bool fieldInHeader(int pos, int fmt, int hdrLen);

    int fmt;         // value-format code; 0 trace index; -1/-2 see constructors
    int pos;         // 1-based byte position; 0 for the trace index
    QString desc;
    QString name;    // short name, key of the list index
    int origin;      // 0 built-in, 1 user-defined in the editor, 2 from the settings
    SeisTrExpr expr; // empty text for a stored value
};

// The definitions of one file kind: row 0 is always "Trace #". The index maps
// every name of the list to its position; names are unique.
//
// Qt 6 keeps QList elements contiguous: a pointer or reference to an element
// dies when the list grows or is reassigned. Keep positions, not pointers.
class TrHdrDefList {
public:
    // kind 1: the SEG-Y built-ins (also for SU), 2: the CST built-ins; any
    // other kind: an empty list of kind 0.
    explicit TrHdrDefList(int kind = 0);

    // Appends d and enters its name in the index, unless the name is already
    // present or blank after trimming. Returns whether it was appended.
    bool append(const TrHdrDef& d);

    // Trace header length that the list's built-in positions refer to:
    // 256 for the CST list, 240 otherwise.
    int hdrLen() const { return kind == 2 ? 256 : 240; }

    QList<TrHdrDef> list;
    QMap<QString, int> index;
    int kind;
};

// Definitions come from the user and the settings unchecked; these read
// what they say only when it can be read.
//
// Whether fmt is one of the value-format codes. Inline with storedField:
// both run once per trace in the jobs' header loops.
inline bool validCode(int fmt)
{
    for (int k = 0; k < NFMT; ++k)
        if (_fcode[k] == fmt)
            return true;
    return false;
}
// A stored value that can be read and written in a header of hdrLen bytes.
inline bool storedField(const TrHdrDef& d, int hdrLen) { return validCode(d.fmt) && d.inHeader(hdrLen); }
// Value of stored field d in hdr, trace i (the trace number i + 1 for fmt
// 0); 0 for anything not stored in the header or without a header.
double storedValue(const TrHdrDef& d, const unsigned char* hdr, int hdrLen, long long i, int swap);
// The same for definition idx of defs; 0 for an idx outside the list.
double storedValue(const TrHdrDefList& defs, int idx, const unsigned char* hdr, int hdrLen, long long i, int swap);

// All definition lists by key: 0 an empty list, 1 SEG-Y and SU, 2 CST. The
// keys are not the directory list's file kinds (1 SEG-Y, 2 SU, 3 CST).
//
// Open files keep pointers to entries of sets, and editing changes the list
// objects in place: never remove an entry, and never copy sets (a copy would
// make the next write access detach, moving every list away from the files'
// pointers).
class TrHdrsMap : public QObject {
    Q_OBJECT
public:
    explicit TrHdrsMap(QObject* parent);

    // The list a file class binds to: the one under key, else the one under
    // 0, created empty when that is missing too.
    TrHdrDefList* listFor(int key);

    int curKey;
    QMap<int, TrHdrDefList> sets;
};

// The one global map, built before main from the built-in tables.
extern TrHdrsMap TraceHdrsSet;

#endif
