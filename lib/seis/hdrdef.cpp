/*
 * Builds the trace-header definition tables. The built-in SEG-Y and CST rows become TrHdrDef
 * entries appended to a TrHdrDefList, whose append keeps names unique and maps each to its row.
 * TrHdrsMap holds one list per key, filling keys 0, 1 and 2 when the global TraceHdrsSet is built.
 * The storedValue helpers read a field from a raw header only after checking its code and that its
 * bytes lie inside the header. bytesStr and fieldInHeader do their sums in long long, so any int
 * position is accepted.
 */
#include "hdrdef.h"

#include "util2.h"

namespace {

// One built-in field: short name, description, value-format code and 1-based byte position, passed
// to TrHdrDef as they stand.
struct Row {
    const char* name;
    const char* desc;
    int fmt;
    int pos;
};

// The standard SEG-Y revision 1 trace header, bytes 1 to 204 (the notch
// filter pair at 145-148 left out), behind the trace index row. The texts are
// shown to the user as they stand here, blanks included; "YEAR " keeps its
// trailing blank because saved settings and header lists refer to it so.
const Row kSgyRows[] = {
    {"Trace #", "Trace index", 0, 0},
    {"SEQWL",   "Trace sequence number within line", 4, 1},
    {"SEQWR",   "Trace sequence number within reel", 4, 5},
    {"FFID",    "FFID - Original field record number ", 4, 9},
    {"TRCFLD",  "Trace number within field record", 4, 13},
    {"SP",      "SP - Energy source point number", 4, 17},
    {"CDP",     "CDP ensemble  number ", 4, 21},
    {"TRCNUM",  "Trace  number", 4, 25},
    {"TRCID",   "Trace identification code", 2, 29},
    {"NVST",    "Number of vertically summed traces", 2, 31},
    {"NHST",    "Number of horizontally stacked traces", 2, 33},
    {"DU",      "Data use ( 1-production, 2-test )", 2, 35},
    {"DSREG",   "Distance from source point to receiv grp", 4, 37},
    {"RGE",     "Receiver group elevation", 4, 41},
    {"SES",     "Surface elevation at source", 4, 45},
    {"SDBS",    "Source depth below surface", 4, 49},
    {"DERG",    "Datum elevation at receiver group", 4, 53},
    {"DES",     "Datum elevation at source", 4, 57},
    {"WDS",     "Water depth at source", 4, 61},
    {"WGD",     "Water depth at group", 4, 65},
    {"SAED",    "Scaler to all elevations & depths", 2, 69},
    {"SAC",     "Scaler to all coordinates", 2, 71},
    {"SRCX",    "Source X coordinate", 4, 73},
    {"SRCY",    "Source Y coordinate", 4, 77},
    {"GRPX",    "Group  X coordinate", 4, 81},
    {"GRPY",    "Group  Y coordinate", 4, 85},
    {"UNITS",   "Coordinate units (1-lenm/ft 2-secarc)", 2, 89},
    {"WVEL",    "Weathering velocity", 2, 91},
    {"SVEL",    "Subweathering velocity", 2, 93},
    {"UTSRC",   "Uphole time at source", 2, 95},
    {"UTGRP",   "Uphole time at group", 2, 97},
    {"SECSCOR", "Source static correction", 2, 99},
    {"GRPSCOR", "Group  static correction", 2, 101},
    {"TSA",     "Total static applied", 2, 103},
    {"LAGTA",   "Lag time A", 2, 105},
    {"LAGTB",   "Lag time B", 2, 107},
    {"DELRECT", "Delay Recording time", 2, 109},
    {"MTSTART", "Mute time start", 2, 111},
    {"MTEND",   "Mute time end", 2, 113},
    {"NSMP",    "Number of samples in this trace", 12, 115},
    {"SI",      "Sample interval in ms for this trace", 2, 117},
    {"GTFI",    "Gain type of field instruments", 2, 119},
    {"IG",      "Instrument gain", 2, 121},
    {"IGC",     "Instrument gain constant", 2, 123},
    {"CORREL",  "Correlated (1-yes / 2-no)", 2, 125},
    {"SFSTART", "Sweep frequency at start", 2, 127},
    {"SFEND",   "Sweep frequency at end", 2, 129},
    {"SLEN",    "Sweep lenth in ms", 2, 131},
    {"STYP",    "Sweep type 1-lin,2-parabol,2-exp,4-ohter", 2, 133},
    {"SSTRLS",  "Sweep trace taper length at start in ms", 2, 135},
    {"SSTLE",   "Sweep trace taper length at end   in ms", 2, 137},
    {"TTYP",    "Taper type 1-lin,2-cos2,3-other", 2, 139},
    {"AFF",     "Alias filter frequency, if used", 2, 141},
    {"AFS",     "Alias filter slope", 2, 143},
    {"LOCF",    "Low cut frequency,  if used ", 2, 149},
    {"HOCF",    "High cut frequency, if used ", 2, 151},
    {"LOCS",    "Low cut slope", 2, 153},
    {"HICS",    "High cut slope", 2, 155},
    {"YEAR ",   "Year data recorded", 2, 157},
    {"DAY",     "Day of year", 2, 159},
    {"HOUR",    "Hour of day", 2, 161},
    {"MINUTE",  "Minute of hour", 2, 163},
    {"SCE",     "Second of minute", 2, 165},
    {"TMBS",    "Time basis code 1-local,2-GMT,3-other", 2, 167},
    {"TWF",     "Trace weighting factor", 2, 169},
    {"GGNSW",   "Geophone group number of roll sw pos 1", 2, 171},
    {"GGN1ST",  "Geophone group number of trace # 1", 2, 173},
    {"GGNLST",  "Geophone group number of last trace", 2, 175},
    {"GAPSZ",   "Gap size (total # of groups dropped)", 2, 177},
    {"OAWT",    "Overtravel assoc w taper of beg/end line", 2, 179},
    {"CDP-X",   "CDP X", 4, 181},
    {"CDP-Y",   "CDP Y", 4, 185},
    {"INLINE#", "Inline Number", 4, 189},
    {"XLINE#",  "Clossline Number", 4, 193},
    {"SP#",     "Shot Point Number", 4, 197},
    {"SPS",     "Shot Point Scalar", 2, 201},
    {"TVMU",    "Trace value measurement unit", 2, 203},
};

// The CST rows before the 63 header words, which are generated.
const Row kCstRows[] = {
    {"Trace #", "Trace Index", 0, 0},
    {"SP",      "Shot Point Number", 2, 5},
    {"CDP",     "CDP Number", 4, 13},
};

// Each generated word takes 4 bytes: W-01 at bytes 1-4, up to W-63 at 249-252, inside the 256-byte
// CST header.
const int kCstWords = 63;

} // namespace

// Built before main with no parent; its constructor fills keys 0, 1 and 2.
TrHdrsMap TraceHdrsSet(nullptr);

// The bool is stored as origin 0 or 1.
TrHdrDef::TrHdrDef(QString name, QString desc, int fmt, int pos, bool origin)
    : fmt(fmt), pos(pos), desc(desc), name(name), origin(origin ? 1 : 0), expr(QString())
{
}

TrHdrDef::TrHdrDef() : fmt(-1), pos(1), origin(0), expr(QString()) {}

TrHdrDef::TrHdrDef(QString name, QString desc, QString /*text*/)
    : fmt(-2), pos(1), desc(desc), name(name), origin(1), expr(QString())
{
}

QString TrHdrDef::bytesStr() const
{
    if (fmt <= 0)
        return QString();
    // Positions from the settings are arbitrary ints: keep the sum from
    // overflowing.
    long long last = (long long)pos + fmt % 10 - 1;
    // The last byte is pos + size - 1: NSMP (fmt 12, pos 115) gives "115-116", and FFID (fmt 4,
    // pos 9) gives "9-12".
    return QString::asprintf("%d-%lld", pos, last);
}

bool TrHdrDef::fieldInHeader(int pos, int fmt, int hdrLen)
{
    if (fmt <= 0 || pos < 1)
        return false;
    // With hdrLen 240, a 4-byte field at 237 ends at byte 240 and fits; at 238 it would end at 241
    // and does not.
    return (long long)pos + fmt % 10 - 1 <= (long long)hdrLen;
}

double storedValue(const TrHdrDef& d, const unsigned char* hdr, int hdrLen, long long i, int swap)
{
    // The trace index needs no header: trace 0 is numbered 1.
    if (d.fmt == 0)
        return double(i + 1);
    // An invalid code or a field running past hdrLen reads 0 without calling iFmt.
    if (!hdr || !storedField(d, hdrLen))
        return 0.0;
    return iFmt(d.fmt, hdr, d.pos, swap);
}

double storedValue(const TrHdrDefList& defs, int idx, const unsigned char* hdr, int hdrLen, long long i, int swap)
{
    // An index outside the list reads 0, like an unreadable field.
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    return storedValue(defs.list.at(idx), hdr, hdrLen, i, swap);
}

// kind is set only after a built-in table has been appended, so any other argument leaves an empty
// list of kind 0.
TrHdrDefList::TrHdrDefList(int kind) : kind(0)
{
    if (kind == 1) {
        for (const Row& r : kSgyRows)
            append(TrHdrDef(r.name, r.desc, r.fmt, r.pos, false));
        this->kind = 1;
    } else if (kind == 2) {
        for (const Row& r : kCstRows)
            append(TrHdrDef(r.name, r.desc, r.fmt, r.pos, false));
        for (int k = 0; k < kCstWords; ++k) {
            QString w = QString::asprintf("W-%02d", k + 1);
            append(TrHdrDef(w, w, 4, 4 * k + 1, false));
        }
        this->kind = 2;
    }
}

bool TrHdrDefList::append(const TrHdrDef& d)
{
    // A blank or already indexed name is refused, keeping the index one to one with the list:
    // appending "CDP" twice keeps only the first.
    if (d.name.trimmed().isEmpty() || index.contains(d.name))
        return false;
    list.append(d);
    // The new row is the last, so its position is the new size minus 1.
    index.insert(d.name, int(list.size()) - 1);
    return true;
}

TrHdrsMap::TrHdrsMap(QObject* parent) : QObject(parent), curKey(1)
{
    // Keys 0, 1 and 2 are created up front; listFor sends any other key to 0.
    sets.insert(0, TrHdrDefList(0));
    sets.insert(1, TrHdrDefList(1));
    sets.insert(2, TrHdrDefList(2));
}

TrHdrDefList* TrHdrsMap::listFor(int key)
{
    auto it = sets.find(key);
    // An unknown key falls back to key 0, which is recreated empty only if it is missing.
    if (it == sets.end()) {
        it = sets.find(0);
        if (it == sets.end())
            it = sets.insert(0, TrHdrDefList(0));
    }
    return &it.value();
}
