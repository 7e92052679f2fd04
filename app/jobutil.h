// What the jobs share: a job's own copy of the header definitions and the
// values read with it.
#ifndef VEMLOR_JOBUTIL_H
#define VEMLOR_JOBUTIL_H

#include "hdrdef.h"
#include "seisfile.h"

namespace jobutil {

// A deep copy: nothing of it is shared with the list the GUI edits.
TrHdrDefList copyDefs(const TrHdrDefList* src);

// Owns an array handed out by ReadRawTrace (by PeekRawTrace when peek: for
// values that are only read).
struct Raw {
    unsigned char* p = nullptr;
    int got = 0;
    Raw(SeisFile* f, long long i, bool hdrOnly, bool peek = false)
    {
        got = peek ? f->PeekRawTrace(p, i, hdrOnly) : f->ReadRawTrace(p, i, hdrOnly);
    }
    ~Raw() { delete[] p; }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool ok(int need) const { return p && got >= need && got > 0; }
};

// The stored value of definition idx of trace i read from the file (not
// through the cache, expressions not evaluated).
double readValue(SeisFile* f, const TrHdrDefList& defs, int idx, long long i, int hdrLen, int swap);

int toInt(double v);

// What the user is told when a write into the open file was refused because
// another program changed it (SeisFile::Changed).
QString changedFileText();

// A write past the process's file-size limit (ulimit -f) then fails with
// EFBIG, which every write path reports ("File too large") and recovers
// from, instead of SIGXFSZ ending the program halfway through a rewrite or
// its undo. Called once at start-up, as programs that write large files do.
void keepRunningAtFileSizeLimit();

} // namespace jobutil

#endif
