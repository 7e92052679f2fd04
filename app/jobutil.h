// What the jobs share: header values read with a job's own copy of the
// definitions, and plain reads and writes of whole buffers.
#ifndef VEMLOR_JOBUTIL_H
#define VEMLOR_JOBUTIL_H

#include "hdrdef.h"
#include "seisfile.h"

#include <cstddef>

namespace jobutil {

bool validCode(int fmt);
bool storedField(int fmt, int pos, int hdrLen);

// A deep copy: nothing of it is shared with the list the GUI edits.
TrHdrDefList copyDefs(const TrHdrDefList* src);

// Stored value of definition idx in hdr (the trace number for the index
// field, 0 for anything not stored in the header).
double storedValue(const TrHdrDefList& defs, int idx, const unsigned char* hdr, int hdrLen, long long i, int swap);

// Owns an array handed out by ReadRawTrace.
struct Raw {
    unsigned char* p = nullptr;
    int got = 0;
    Raw(SeisFile* f, long long i, bool hdrOnly) { got = f->ReadRawTrace(p, i, hdrOnly); }
    ~Raw() { delete[] p; }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool ok(int need) const { return p && got >= need && got > 0; }
};

// The stored value of definition idx of trace i read from the file (not
// through the cache, expressions not evaluated).
double readValue(SeisFile* f, const TrHdrDefList& defs, int idx, long long i, int hdrLen, int swap);

int toInt(double v);

bool writeAll(int fd, const void* buf, size_t n);
// Bytes read, fewer only at the end of the file or on an error.
size_t readAll(int fd, void* buf, size_t n);

} // namespace jobutil

#endif
