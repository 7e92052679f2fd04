// The smallest and largest delay-recording time of a file's traces, for
// drawing each trace at its delay.
#ifndef VEMLOR_DELAYSCANWORKER_H
#define VEMLOR_DELAYSCANWORKER_H

#include "workthread.h"

#include "hdrdef.h"

class DelayScanWorker : public Worker {
    Q_OBJECT

public:
    DelayScanWorker(SeisFile* file, QObject* parent = nullptr);

public slots:
    void process() override;

signals:
    void edelay(int dlymin, int dlymax);

private:
    TrHdrDefList defs;
    int hdrLen;
    int swap;
};

#endif
