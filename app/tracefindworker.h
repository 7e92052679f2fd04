// The search for the trace whose header value matches: forwards, backwards
// or by bisection.
#ifndef VEMLOR_TRACEFINDWORKER_H
#define VEMLOR_TRACEFINDWORKER_H

#include "workthread.h"

#include "hdrdef.h"

#include <QString>

class TraceFindWorker : public Worker {
    Q_OBJECT

public:
    // dir ">" forwards, "<" backwards, "=" bisection; sign "=" the value,
    // "+"/"-" the start trace's value plus/minus it, "≠" the nearest trace
    // whose value differs from it (forwards for dir "=").
    TraceFindWorker(SeisFile* file, long long start, QString hdr, double value, QString dir, QString sign,
                    QObject* parent = nullptr);

public slots:
    void process() override;

signals:
    void efind(int tridx);

private:
    int search();

    TrHdrDefList defs;
    int hdrLen;
    int swap;
    long long start;
    QString hdr;
    double value;
    QString dir;
    QString sign;
};

#endif
