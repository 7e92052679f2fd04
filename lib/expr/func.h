// The built-in functions. Their factories are private to func.cpp and reach
// a list only through FunctionList::AddDefaultFunctions.
#ifndef VEMLOR_EXPR_FUNC_H
#define VEMLOR_EXPR_FUNC_H

#include <cerrno>
#include <cfloat>
#include <cmath>

#include "funclist.h"

namespace ExprEval {

// Names of the built-ins, in the order AddDefaultFunctions registers them.
const int BuiltinFunctionCount = 42;
extern const char* const BuiltinFunctionNames[BuiltinFunctionCount];

// Calls a math library function and merges its errno into the current one,
// except that an underflow (a zero or denormal result flagged ERANGE) counts
// as an exact result: a tiny value is a value, not a failure.
template <typename F>
double MathCall(F call)
{
    const int saved = errno;
    errno = 0;
    const double r = call();
    if (errno == 0 || (errno == ERANGE && std::fabs(r) <= DBL_MIN))
        errno = saved;
    return r;
}

} // namespace ExprEval

#endif
