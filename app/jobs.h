// Every kind of background job, for the window and whoever starts them.
#ifndef VEMLOR_JOBS_H
#define VEMLOR_JOBS_H

#include "changethexprworker.h"
#include "delayscanworker.h"
#include "dirscanworker.h"
#include "saveasworker.h"
#include "tracefindworker.h"
#include "workthread.h"

#endif
