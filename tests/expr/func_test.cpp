// The built-in functions: one ordinary and one failing call of each, their
// order of evaluation and the pseudo-random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "exprtest.h"
#include "func.h"
#include "node.h"

using namespace ExprEval;

namespace {

// Each Case goes to ExpectCase with noPositions false, so a failing call is judged only by its
// exception type and value, never by the token positions it carries.
class Builtin : public testing::TestWithParam<Case> {};

TEST_P(Builtin, Result)
{
    ExpectCase(GetParam(), false);
}

// These short names keep the tables below readable; Math marks a failed computation, Count a wrong
// argument count, and DivZero comes from the division operator, not from a function.
const int Math = Exception::MathType;
const int Count = Exception::InvalidArgumentCountType;
const int DivZero = Exception::DivideByZeroType;
const double NaN = std::numeric_limits<double>::quiet_NaN();
// A literal too long for a double: infinity, without an error of its own.
const std::string Inf(400, '9');

// Each function gets one good call and one failing call. mod keeps the sign of the dividend, so
// mod(7, -3) is 1 and mod(-7, 3) is -1. ipart and fpart split -2.5 into -2 and -0.5, and both
// parts keep the sign.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Builtin,
    testing::Values(V("abs(-2.5)", 2.5), V("abs(-0)", 0.0), X("abs()", Count, "abs"), V("mod(7, -3)", 1),
                    V("mod(-7, 3)", -1), X("mod(5, 0)", Math, "mod"), V("ipart(-2.5)", -2), X("ipart(1,2)", Count, "ipart"),
                    V("fpart(-2.5)", -0.5), X("fpart()", Count, "fpart"), V("min(3, 1, 2)", 1), X("min(1)", Count, "min"),
                    V("max(1, 3, 2)", 3), X("max(1)", Count, "max"), V("ceil(-1.5)", -1), X("ceil()", Count, "ceil"),
                    V("floor(-1.5)", -2), X("floor(1,2)", Count, "floor"), V("deg(3.141592653589793)", 180),
                    X("deg()", Count, "deg"), V("rad(180)", 3.141592653589793), X("rad(1,2)", Count, "rad")));

// The Inf literal feeds infinity to sin, cos and tan, and each fails as Math. sinh, cosh and exp
// of 1000 go past the double range and also fail. logn(8, 2) is the base-2 log of 8, so 3; a base
// of 1 or 0, or a negative value, fails.
INSTANTIATE_TEST_SUITE_P(
    Library, Builtin,
    testing::Values(V("sqrt(4)", 2), X("sqrt(-1)", Math, "sqrt"), V("sin(0)", 0), X("sin(" + Inf + ")", Math, "sin"),
                    V("cos(0)", 1), X("cos(" + Inf + ")", Math, "cos"), V("tan(0)", 0), X("tan(-" + Inf + ")", Math, "tan"),
                    V("sinh(0)", 0), X("sinh(1000)", Math, "sinh"), V("cosh(0)", 1), X("cosh(1000)", Math, "cosh"),
                    V("tanh(0)", 0), X("tanh()", Count, "tanh"), V("asin(1)", std::asin(1.0)), X("asin(2)", Math, "asin"),
                    V("acos(1)", 0), X("acos(-2)", Math, "acos"), V("atan(1)", std::atan(1.0)), X("atan()", Count, "atan"),
                    V("log(1000)", 3), X("log(0)", Math, "log"), V("ln(E)", std::log(2.718281828459045)), X("ln(0)", Math, "ln"),
                    X("ln(-1)", Math, "ln"), V("exp(0)", 1), X("exp(1000)", Math, "exp"),
                    V("atan2(1, 0)", 1.5707963267948966), X("atan2(1)", Count, "atan2"), V("logn(8, 2)", 3),
                    X("logn(8, 1)", Math, "logn"), X("logn(-1, 2)", Math, "logn"), X("logn(8, 0)", Math, "logn")));

// The 1/0 arguments would throw if they were evaluated, so these cases show that if, select, and
// and or skip them. With three arguments, select picks the first for -1 and the second for 5. With
// four, 0 picks the second and 5 the third. Five arguments are refused.
INSTANTIATE_TEST_SUITE_P(
    Logic, Builtin,
    testing::Values(V("if(1, 2, 1/0)", 2), V("if(0, 1/0, 3)", 3), V("if(0/1, 5, 6)", 6), X("if(1, 2)", Count, "if"),
                    V("select(-1, 10, 20)", 10), V("select(0, 10, 20, 30)", 20), V("select(5, 10, 20)", 20),
                    V("select(5, 10, 20, 30)", 30), V("select(-1, 10, 1/0, 1/0)", 10),
                    X("select(1, 2, 3, 4, 5)", Count, "select"), V("equal(2, 2)", 1), V("equal(2, 3)", 0),
                    X("equal(1)", Count, "equal"), V("above(3, 2)", 1), V("above(2, 2)", 0), X("above()", Count, "above"),
                    V("below(2, 3)", 1), V("below(3, 2)", 0), X("below(1,2,3)", Count, "below"), V("and(0, 1/0)", 0),
                    V("and(2, 3)", 1), V("and(1, 0)", 0), X("and(1)", Count, "and"), V("or(1, 1/0)", 1), V("or(0, 0)", 0),
                    V("or(0, -1)", 1), X("or()", Count, "or"), V("not(0)", 1), V("not(2)", 0), X("not(1, 2)", Count, "not")));

// clip holds a value inside [min, max]. clamp wraps it into the range instead: 370 in [0, 360]
// gives 10, and -30 gives 330. rescale with equal source bounds gives the target's low end, 7.
// poly lists the point and then its coefficients, highest first: poly(3, 2, 3, 4) = 2*9 + 3*3 + 4
// = 31.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Builtin,
    testing::Values(V("clip(5, 1, 3)", 3), V("clip(0, 1, 3)", 1), V("clip(2, 1, 3)", 2), X("clip(1, 2)", Count, "clip"),
                    V("clamp(7, 2, 2)", 2), V("clamp(370, 0, 360)", 10), V("clamp(-30, 0, 360)", 330),
                    X("clamp(1)", Count, "clamp"), V("rescale(5, 0, 10, 0, 100)", 50), V("rescale(5, 1, 1, 7, 9)", 7),
                    X("rescale(1, 2, 3, 4)", Count, "rescale"), V("poly(2, 1, 0, 0)", 4), V("poly(0, 5)", 5),
                    V("poly(3, 2, 3, 4)", 31), X("poly(2)", Count, "poly"), X("poly(10^200, 1, 0, 0)", Math, "poly")));

// Arguments written as &name are references the function writes to. A plain r or a is not accepted
// in their place and counts as a wrong argument count. From a fresh s, which is 0, one generator
// step gives u = 2531011 and (u >> 16) & 32767 = 38, hence 38/32767. random maps that same
// fraction onto [10, 20].
INSTANTIATE_TEST_SUITE_P(
    References, Builtin,
    testing::Values(V("rect2pol(3, 4, &r, &a)", 5), X("rect2pol(1, 1, &r)", Count, "rect2pol"),
                    X("rect2pol(1, 1, r, a)", Count, "rect2pol"), V("pol2rect(2, 0, &x, &y)", 2),
                    X("pol2rect(1, " + Inf + ", &x, &y)", Math, "pol2rect"), X("pol2rect(1, 2, &x)", Count, "pol2rect"),
                    V("rand(&s)", 38.0 / 32767), X("rand()", Count, "rand"), V("random(10, 20, &s)", 10 + 10 * 38.0 / 32767),
                    X("random(1, 2)", Count, "random"), V("randomize(&s)", 0), X("randomize()", Count, "randomize")));

// An argument that leaves errno set without failing ("clamp" makes no errno
// test) fails the function around it that does test errno.
INSTANTIATE_TEST_SUITE_P(
    Errno, Builtin,
    testing::Values(X("sqrt(clamp(" + Inf + ", 0, 1))", Math, "sqrt"), X("2^clamp(" + Inf + ", 0, 1)", Math, "^"),
                    X("exp(1 + clamp(" + Inf + ", 0, 1))", Math, "exp"), V("abs(clamp(" + Inf + ", 0, 1))", NaN),
                    X("pol2rect(1, 1/0, &x, &y)", DivZero, "")));

// Each argument assigns to x, so the final x shows which argument ran last, and x stays at its
// initial 0 when an argument is skipped. In poly(x = 2, x = 3, 4) the point 2 gives 3*2 + 4 = 10,
// yet x ends as 3, so the coefficient ran after the point.
TEST(Builtin, EvaluationOrderAndShortCircuit)
{
    struct C {
        const char* text;
        double value;
        const char* var;
        double varValue;
    } cases[] = {
        {"mod((x = 7), (x = 3))", 1, "x", 7},          // a2 first, then a1
        {"atan2((x = 1), (x = 2))", std::atan2(1.0, 2.0), "x", 1},
        {"logn((x = 8), (x = 2))", 3, "x", 8},
        {"if(0, x = 1, 2)", 2, "x", 0},
        {"select(0, x = 1, 2, x = 3)", 2, "x", 0},
        {"and(0, x = 1)", 0, "x", 0},
        {"or(1, x = 1)", 1, "x", 0},
        {"min(x = 1, x = 2, x = 0.5)", 0.5, "x", 0.5},
        {"clip((x = 5), (x = 1), (x = 3))", 3, "x", 3},
        {"rescale(x = 5, x = 0, x = 10, x = 0, x = 100)", 50, "x", 100},
        {"poly(x = 2, x = 3, 4)", 10, "x", 3},
    };
    for (const C& c : cases) {
        // A fresh Env per case means x is created by this parse with value 0, so leftovers from an
        // earlier case can't mask a skipped argument.
        Env env;
        const Outcome o = env.Run(c.text);
        ASSERT_FALSE(o.threw) << c.text << " " << o;
        EXPECT_EQ(o.result, c.value) << c.text;
        EXPECT_EQ(env.Var(c.var), c.varValue) << c.text;
    }
    // logn with base 1 fails before its first argument runs.
    Env env;
    // The call throws and x is still 0, which shows the base is checked before the first argument
    // is evaluated.
    EXPECT_TRUE(env.Run("logn(x = 8, 1)").threw);
    EXPECT_EQ(env.Var("x"), 0);
}

// NaN reaches the functions through a variable. The cases show that the result depends on argument
// order for min, and that if, and, or and not treat NaN as true. equal(nan, nan) is 0, and select
// with NaN takes its last branch.
TEST(Builtin, NaNHandling)
{
    Env env;
    double nan = 0;
    // AddAddress binds the name "nan" to the local double and stores NaN in it. A parse of "nan"
    // therefore reads that storage instead of creating a new variable.
    env.vlist.AddAddress("nan", &nan, NaN);
    struct C {
        const char* text;
        double value;
    } cases[] = {{"abs(-nan)", NaN},        {"min(nan, 1)", NaN},     {"min(1, nan)", 1}, {"max(1, nan, 2)", 2},
                 {"if(nan, 1, 2)", 1},       {"select(nan, 1, 2, 3)", 3}, {"select(nan, 1, 2)", 2},
                 {"equal(nan, nan)", 0},     {"and(nan, 1)", 1},      {"or(nan, 0)", 1},  {"or(0, nan)", 1},
                 {"not(nan)", 0},            {"clip(nan, 1, 2)", NaN}};
    for (const C& c : cases) {
        const Outcome o = env.Run(c.text);
        ASSERT_FALSE(o.threw) << c.text << " " << o;
        EXPECT_TRUE(SameDouble(o.result, c.value)) << c.text << " " << o;
    }
    // SameDouble treats all NaNs as equal whatever their sign, so this separate check is needed to
    // show that abs clears the sign bit even of a NaN.
    EXPECT_FALSE(std::signbit(env.Run("abs(-nan)").result));
}

TEST(Builtin, PolarReferences)
{
    Env env;
    // The point (0, -1) has radius 1. Its angle comes back as 4.71238898038469, which is 3π/2 and
    // not the -π/2 that atan2 gives, so the angle lies in [0, 2π).
    Outcome o = env.Run("rect2pol(0, -1, &r, &a)");
    ASSERT_FALSE(o.threw);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(env.Var("r"), 1);
    EXPECT_EQ(env.Var("a"), 4.71238898038469);

    o = env.Run("pol2rect(2, PI/2, &x, &y)");
    ASSERT_FALSE(o.threw);
    // cos(π/2) is not exactly zero in doubles, so the expected x is computed the same way rather
    // than written as 0. The call also returns that x.
    EXPECT_EQ(env.Var("x"), 2 * std::cos(3.141592653589793 / 2));
    EXPECT_EQ(env.Var("y"), 2.0);
    EXPECT_EQ(o.result, env.Var("x"));

    // A failed call writes no reference.
    o = env.Run("r = 9; rect2pol(1, clamp(" + Inf + ", 0, 1), &r, &a)");
    // The text's first statement set r to 9 before the call failed, so finding r still 9 shows the
    // failing call wrote neither reference.
    ASSERT_TRUE(o.threw);
    EXPECT_EQ(o.value, "rect2pol");
    EXPECT_EQ(env.Var("r"), 9);
}

// Reference model of the generator: the seed lives in a double, is truncated
// to a signed 64-bit integer (NaN and out-of-range values give the lowest),
// stepped in wrapping arithmetic and stored back as a double.
double Step(double& seed)
{
    // INT64_MIN is the result whenever the range test below fails. The range is half-open, so NaN,
    // the infinities and exactly 2^63 all take this value.
    std::int64_t s = INT64_MIN;
    if (seed >= -9223372036854775808.0 && seed < 9223372036854775808.0)
        s = static_cast<std::int64_t>(seed);
    // The multiply and add run in unsigned 64-bit arithmetic, so they wrap modulo 2^64 instead of
    // overflowing a signed integer.
    const std::uint64_t u = static_cast<std::uint64_t>(s) * 214013u + 2531011u;
    seed = static_cast<double>(static_cast<std::int64_t>(u));
    // Bits 16 to 30 of u give 0 to 32767, and dividing by 32767 keeps the result within [0, 1].
    return double((u >> 16) & 32767u) / 32767.0;
}

TEST(Random, SequenceFromFixedSeeds)
{
    // These seeds cover zero, truncation of a fraction, values near both int64 limits, values
    // beyond them, NaN and infinity, so every branch of the conversion in Step is used.
    const double seeds[] = {0.0, 1.0, -1.0, 123456789.9, 4.0e18, -9.0e18, 9.2e18, NaN, 1e300, -1e300,
                            9223372036854775808.0, -std::numeric_limits<double>::infinity()};
    for (double seed : seeds) {
        Env env;
        // The first Run parses the text and creates s. Writing the seed through GetAddress
        // afterwards lets Evaluate rerun the same tree without parsing again.
        ASSERT_FALSE(env.Run("rand(&s)").threw);
        *env.vlist.GetAddress("s") = seed;
        double ref = seed;
        for (int i = 0; i < 20; ++i) {
            const double want = Step(ref);
            EXPECT_EQ(env.expr.Evaluate(), want) << seed << " step " << i;
            EXPECT_EQ(env.Var("s"), ref) << seed << " step " << i;
        }
    }
    // From a fresh variable: the documented first step, then onwards.
    Env env;
    const Outcome first = env.Run("rand(&s)");
    EXPECT_EQ(first.result, 38.0 / 32767);
    // The second expected seed, 2531011 * 214014, is near 5.4e11. That is far below 2^53, so the
    // double arithmetic on this line is exact.
    EXPECT_EQ(env.Var("s"), 2531011);
    EXPECT_EQ(env.expr.Evaluate(), double(((2531011ull * 214013u + 2531011u) >> 16) & 32767u) / 32767.0);
    EXPECT_EQ(env.Var("s"), 2531011.0 * 214013 + 2531011);
}

TEST(Random, RandomScalesTheSameStep)
{
    // random(1, 3, &s) should equal 1 + (3 - 1) * f, where f is the same fraction Step gives, and
    // it should leave the same seed.
    const double seeds[] = {0.0, 77.0, NaN, 1e300};
    for (double seed : seeds) {
        Env env;
        ASSERT_FALSE(env.Run("random(1, 3, &s)").threw);
        *env.vlist.GetAddress("s") = seed;
        double ref = seed;
        const double f = Step(ref);
        EXPECT_EQ(env.expr.Evaluate(), 2 * f + 1) << seed;
        EXPECT_EQ(env.Var("s"), ref) << seed;
    }
}

TEST(Random, RandomizeGivesFreshSeeds)
{
    Env env;
    ASSERT_FALSE(env.Run("randomize(&s)").threw);
    std::set<double> seen;
    for (int i = 0; i < 5; ++i) {
        // randomize returns 0 and stores a whole-number seed within the bound checked below. Out
        // of five calls, at least two seeds must differ.
        EXPECT_EQ(env.expr.Evaluate(), 0.0);
        const double s = env.Var("s");
        EXPECT_EQ(s, std::trunc(s));
        EXPECT_LT(std::fabs(s), 2176971487.0);
        seen.insert(s);
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(FunctionList, NamesOrderAndOwnership)
{
    FunctionList list;
    list.AddDefaultFunctions();
    Expression e;
    std::set<std::string> names;
    // Every listed name must create a node that reports the same name. The caller owns the node,
    // which unique_ptr frees. The set then counts distinct names, so a duplicate in the list would
    // lower the count.
    for (const char* name : BuiltinFunctionNames) {
        std::unique_ptr<FunctionNode> node(list.Create(name, &e));
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->GetName(), name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 42u);
    // Lookup is case-sensitive and an empty name is not found; both return null without throwing.
    // A null expression throws NullPointerException naming the method.
    EXPECT_EQ(list.Create("Sin", &e), nullptr);
    EXPECT_EQ(list.Create("", &e), nullptr);
    try {
        list.Create("sin", nullptr);
        FAIL();
    } catch (const NullPointerException& ex) {
        EXPECT_EQ(ex.GetValue(), "FunctionList::Create");
    }
    try {
        list.Add(nullptr);
        FAIL();
    } catch (const NullPointerException& ex) {
        EXPECT_EQ(ex.GetValue(), "FunctionList::Add");
    }

    // A second factory under a taken name is refused (and released: the
    // leak checker would see it otherwise).
    struct Dup : FunctionFactory {
        std::string GetName() const override { return "sqrt"; }
        FunctionNode* DoCreate(Expression*) override { return nullptr; }
    };
    try {
        list.Add(new Dup);
        FAIL();
    } catch (const AlreadyExistsException& ex) {
        EXPECT_EQ(ex.GetValue(), "sqrt");
    }
    // Clear drops every factory, so a name that worked before is no longer found.
    list.Clear();
    EXPECT_EQ(list.Create("sqrt", &e), nullptr);
}

} // namespace
