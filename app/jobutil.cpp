#include "jobutil.h"

#include "util2.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace jobutil {

bool validCode(int fmt)
{
    for (int k = 0; k < NFMT; ++k)
        if (_fcode[k] == fmt)
            return true;
    return false;
}

bool storedField(int fmt, int pos, int hdrLen)
{
    return validCode(fmt) && TrHdrDef::fieldInHeader(pos, fmt, hdrLen);
}

// A deep copy: nothing of it is shared with the list the GUI edits.
TrHdrDefList copyDefs(const TrHdrDefList* src)
{
    TrHdrDefList out(0);
    if (!src)
        return out;
    out.kind = src->kind;
    for (const TrHdrDef& d : std::as_const(src->list))
        out.list.append(d);
    for (auto it = src->index.constBegin(); it != src->index.constEnd(); ++it)
        out.index.insert(QString(it.key().constData(), it.key().size()), it.value());
    return out;
}

// Stored value of definition idx in hdr (the trace number for the index
// field, 0 for anything not stored in the header).
double storedValue(const TrHdrDefList& defs, int idx, const unsigned char* hdr, int hdrLen, long long i, int swap)
{
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    const TrHdrDef& d = defs.list.at(idx);
    if (d.fmt == 0)
        return double(i + 1);
    if (!hdr || !storedField(d.fmt, d.pos, hdrLen))
        return 0.0;
    return iFmt(d.fmt, hdr, d.pos, swap);
}



// The stored value of definition idx of trace i read from the file (not
// through the cache, expressions not evaluated).
double readValue(SeisFile* f, const TrHdrDefList& defs, int idx, long long i, int hdrLen, int swap)
{
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    const TrHdrDef& d = defs.list.at(idx);
    if (d.fmt == 0)
        return double(i + 1);
    if (!storedField(d.fmt, d.pos, hdrLen))
        return 0.0;
    Raw raw(f, i, true);
    return raw.ok(hdrLen) ? iFmt(d.fmt, raw.p, d.pos, swap) : 0.0;
}

int toInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

bool writeAll(int fd, const void* buf, size_t n)
{
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t r = ::write(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Bytes read, fewer only at the end of the file or on an error.
size_t readAll(int fd, void* buf, size_t n)
{
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    return done;
}

} // namespace jobutil
