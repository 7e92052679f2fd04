// The built-in functions. Their factories are private to func.cpp and reach
// a list only through FunctionList::AddDefaultFunctions.
#ifndef VEMLOR_EXPR_FUNC_H
#define VEMLOR_EXPR_FUNC_H

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <math.h>

#include "funclist.h"

namespace ExprEval {

// Names of the built-ins, in the order AddDefaultFunctions registers them.
const int BuiltinFunctionCount = 42;
extern const char* const BuiltinFunctionNames[BuiltinFunctionCount];

typedef double (*MathFunction1)(double);
typedef double (*MathFunction2)(double, double);

// A call of a math library function that the compiler cannot see through:
// knowing the function, an optimiser may assume it leaves errno alone and
// drop the error that the call reports there.
inline double LibCall(MathFunction1 fn, double a)
{
    MathFunction1 volatile f = fn;
    return f(a);
}

inline double LibCall(MathFunction2 fn, double a, double b)
{
    MathFunction2 volatile f = fn;
    return f(a, b);
}

// Merges the errno of one library call into the errno already set, except
// that an underflow (a zero or denormal result flagged ERANGE) counts as an
// exact result: a tiny value is a value, not a failure.
inline double MergeErrno(double r, int saved)
{
    if (errno == 0 || (errno == ERANGE && std::fabs(r) <= DBL_MIN))
        errno = saved;
    return r;
}

inline double MathCall(MathFunction1 fn, double a)
{
    const int saved = errno;
    errno = 0;
    return MergeErrno(LibCall(fn, a), saved);
}

inline double MathCall(MathFunction2 fn, double a, double b)
{
    const int saved = errno;
    errno = 0;
    return MergeErrno(LibCall(fn, a, b), saved);
}

} // namespace ExprEval

#endif
