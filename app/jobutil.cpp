#include "jobutil.h"

#include "util2.h"

#include <climits>
#include <csignal>

namespace jobutil {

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

// The stored value of definition idx of trace i read from the file (not
// through the cache, expressions not evaluated).
double readValue(SeisFile* f, const TrHdrDefList& defs, int idx, long long i, int hdrLen, int swap)
{
    if (idx < 0 || idx >= defs.list.size())
        return 0.0;
    const TrHdrDef& d = defs.list.at(idx);
    if (d.fmt == 0)
        return double(i + 1);
    if (!storedField(d, hdrLen))
        return 0.0;
    Raw raw(f, i, true, true);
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

QString changedFileText()
{
    return QStringLiteral(
        "The file was changed or removed by another program and must be opened again (File > Open File)");
}

void keepRunningAtFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace jobutil
