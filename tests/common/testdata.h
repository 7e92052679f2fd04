// The folder of real seismic files the tests read.
#ifndef VEMLOR_TESTDATA_H
#define VEMLOR_TESTDATA_H

#include <QString>

namespace vemlortest {

// VEMLOR_TESTDATA from the environment, else the folder the build was told.
inline QString testDataDir()
{
    const QString env = qEnvironmentVariable("VEMLOR_TESTDATA");
    return env.isEmpty() ? QString::fromLocal8Bit(VEMLOR_TESTDATA) : env;
}

} // namespace vemlortest

#endif
