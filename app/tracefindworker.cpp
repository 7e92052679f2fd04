/*
 * Searches a seismic file for the trace whose header field matches a value and reports its
 * zero-based index. The constructor copies the header definitions, header length and byte-swap
 * flag from the file, so later edits to the file's definitions do not reach a running search.
 * process() runs search() inside a Use scope. It then emits efind with the index and finishes with
 * an empty string, or finishes with the not-found text. search() either scans linearly from the
 * start trace or bisects the whole file.
 */
#include "tracefindworker.h"

#include "jobutil.h"

#include <algorithm>

using namespace jobutil;

namespace {
const QString kSearching = QStringLiteral("Searching...");
const QString kNotFound = QStringLiteral("Trace Not Found");
} // namespace

// Trace search

TraceFindWorker::TraceFindWorker(SeisFile* file, long long start, QString hdr, double value, QString dir,
                                 QString sign, QObject* parent)
    : Worker(file, parent), defs(copyDefs(file ? file->hdrDefs : nullptr)), hdrLen(file ? file->hdrLen : 0),
      swap(file ? file->swap : 0), start(start < 0 ? 0 : start), hdr(hdr), value(value), dir(dir), sign(sign)
{
}

int TraceFindWorker::search()
{
    SeisFile* f = file();
    if (!f->Active())
        return -1;
    const int h = defs.index.value(hdr, -1);
    const long long n = f->Nt();
    // A name the file does not know has no values to match, not zeros.
    if (h < 0 || h >= defs.list.size() || n <= 0)
        return -1;
    // Bisection cannot look for a value that differs, so sign "≠" with dir "=" becomes a forward
    // scan from the start trace.
    const bool differ = sign == QStringLiteral("\u2260");
    const bool forward = dir == QLatin1String(">") || (dir == QLatin1String("=") && differ);
    long long s = start;
    // A backward search from past the end starts at the last trace. A forward search from past the
    // end fails at the s >= n check below.
    if (dir == QLatin1String("<") && s > n - 1)
        s = n - 1;

    double target = value;
    // The target is relative here. For example, if the start trace holds 100 and value is 5, "-"
    // gives a target of 95.
    if ((sign == QLatin1String("+") || sign == QLatin1String("-")) && s < n) {
        // The start value as the tables show it: through the cache, with
        // an expression-defined field evaluated.
        double cur = 0.0;
        // The cache's guard stays held for as long as rec, taken from the cache, is read.
        std::lock_guard<std::recursive_mutex> lock(f->cache.guard);
        const unsigned char* rec = reinterpret_cast<const unsigned char*>(f->Tb(s));
        TrHdrDef& d = defs.list[h];
        if (rec && d.expr.ExprString().isEmpty()) {
            cur = storedValue(defs, h, rec, hdrLen, s, swap);
        } else if (rec && !d.expr.Error()) {
            // Expression fields are evaluated with the one-based trace number s + 1 and the trace
            // count. A failed evaluation counts as 0.
            d.expr.setHdr(rec, hdrLen, swap, s + 1, n);
            const double v = d.expr.Evaluate();
            cur = d.expr.Error() ? 0.0 : v;
        }
        target = sign == QLatin1String("+") ? cur + value : cur - value;
    }
    auto at = [&](long long i) { return readValue(f, defs, h, i, hdrLen, swap); };
    auto match = [&](double v) { return differ ? v != target : v == target; };

    if (forward || dir == QLatin1String("<")) {
        const long long step = forward ? 1 : -1;
        if (s >= n || stopRequested())
            return -1;
        for (long long i = s; i >= 0 && i < n; i += step) {
            if (match(at(i)))
                return int(i);
            // Progress is measured against n whichever way the scan runs, and it is sent only when
            // the percentage changes.
            progress(i, n, kSearching);
            if (stopRequested())
                return -1;
        }
        return -1;
    }
    if (dir == QLatin1String("=")) {
        long long lo = 0, hi = n - 1;
        // Bisection assumes the field is monotonic over the file; equal end values are treated as
        // descending.
        const bool asc = at(n - 1) > at(0);
        for (;;) {
            // Once lo passes hi, their midpoint can fall outside the file. The clamp keeps at()
            // within 0..n-1 for the last probe before the lo >= hi exit.
            const long long mid = std::min(std::max((lo + hi) / 2, 0LL), n - 1);
            const double v = at(mid);
            if (v == target)
                return int(mid);
            if (lo >= hi || stopRequested())
                return -1;
            if (asc ? target > v : v > target)
                lo = mid + 1;
            else
                hi = mid - 1;
            progress(mid, n, kSearching);
        }
    }
    return -1;
}

void TraceFindWorker::process()
{
    int found = -1;
    {
        // The scope ends before any signal is sent, so the file use is released first. A job
        // withdrawn before it began skips the search and reports not found.
        Use use(this);
        if (use.ok())
            found = search();
    }
    if (found >= 0) {
        emit efind(found);
        finish(QString());
    } else {
        finish(kNotFound);
    }
}
