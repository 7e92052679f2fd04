// Helpers shared by the expression engine tests: an expression wired to its
// own value and function lists, and the outcome of parsing plus evaluating.
#ifndef VEMLOR_TESTS_EXPRTEST_H
#define VEMLOR_TESTS_EXPRTEST_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "except.h"
#include "expr.h"
#include "funclist.h"
#include "vallist.h"

const unsigned long NoPos = static_cast<unsigned long>(-1);

struct Outcome {
    bool threw = false;
    int type = 0;
    std::string value;
    unsigned long start = NoPos;
    unsigned long end = NoPos;
    double result = 0.0;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    if (!o.threw)
        return os << "value " << o.result;
    return os << "exception " << o.type << " \"" << o.value << "\" [" << static_cast<long>(o.start) << ", "
              << static_cast<long>(o.end) << "]";
}

struct Env {
    ExprEval::ValueList vlist;
    ExprEval::FunctionList flist;
    ExprEval::Expression expr;

    Env()
    {
        vlist.AddDefaultValues();
        flist.AddDefaultFunctions();
        expr.SetValueList(&vlist);
        expr.SetFunctionList(&flist);
    }

    // Parses text and evaluates it once.
    Outcome Run(const std::string& text)
    {
        Outcome o;
        try {
            expr.Parse(text);
            o.result = expr.Evaluate();
        } catch (const ExprEval::Exception& e) {
            o.threw = true;
            o.type = e.GetType();
            o.value = e.GetValue();
            o.start = e.GetStart();
            o.end = e.GetEnd();
        }
        return o;
    }

    // The variable's value; NaN when the list has no such name.
    double Var(const std::string& name) const
    {
        const double* a = vlist.GetAddress(name);
        return a ? *a : std::numeric_limits<double>::quiet_NaN();
    }
    bool Has(const std::string& name) const { return vlist.GetAddress(name) != nullptr; }
};

// One text and what running it gives: a value, or an exception of a type
// and value.
struct Case {
    std::string text;
    bool ok;
    double value;      // when ok
    int type;          // when not ok
    std::string name;  // exception value when not ok
};

inline Case V(const std::string& t, double v)
{
    return Case{t, true, v, 0, ""};
}
inline Case X(const std::string& t, int type, const std::string& name = "")
{
    return Case{t, false, 0, type, name};
}

inline std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << '"' << c.text << '"';
}

// Same value, also when both are NaN; the sign of zero counts.
inline bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Runs c.text in a fresh Env and checks its value or its exception; with
// noPositions the exception must also carry no token positions.
inline void ExpectCase(const Case& c, bool noPositions)
{
    Env env;
    const Outcome o = env.Run(c.text);
    if (c.ok) {
        ASSERT_FALSE(o.threw) << o;
        EXPECT_TRUE(SameDouble(o.result, c.value)) << o << " want " << c.value;
    } else {
        ASSERT_TRUE(o.threw) << o;
        EXPECT_EQ(o.type, c.type) << o;
        EXPECT_EQ(o.value, c.name) << o;
        if (noPositions) {
            EXPECT_EQ(o.start, NoPos);
            EXPECT_EQ(o.end, NoPos);
        }
    }
}

#endif
