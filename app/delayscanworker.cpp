/*
 * Reads the DELRECT header value of every trace, using the definitions, header length and byte
 * order copied when the job is made, and reports the smallest and largest through edelay.
 */
#include "delayscanworker.h"

#include "jobutil.h"

#include <climits>

using namespace jobutil;

// Delay scan

DelayScanWorker::DelayScanWorker(SeisFile* file, QObject* parent)
    : Worker(file, parent), defs(copyDefs(file ? file->hdrDefs : nullptr)), hdrLen(file ? file->hdrLen : 0),
      swap(file ? file->swap : 0)
{
}

void DelayScanWorker::process()
{
    int lo = 0, hi = 0;
    bool stopped = true;
    {
        Use use(this);
        if (use.ok()) {
            SeisFile* f = file();
            const int h = defs.index.value(QStringLiteral("DELRECT"), -1);
            const long long n = f->Nt();
            for (long long i = 0; i < n && !stopRequested(); ++i) {
                progress(i, n, QStringLiteral("Scanning delay time"));
                const int d = toInt(readValue(f, defs, h, i, hdrLen, swap));
                // The first trace seeds both bounds: values 40, 10, 25 give lo 10 and hi 40.
                if (i == 0 || d < lo)
                    lo = d;
                if (i == 0 || d > hi)
                    hi = d;
            }
            // A stopped scan, or one that could not use the file, sends no range.
            stopped = stopRequested();
        }
    }
    // A file without traces has the range 0..0, so the display still starts.
    if (!stopped)
        emit edelay(lo, hi);
    finish(QString());
}
