// Evaluation of the tree: operators, order of evaluation, variables, the
// value list and the abort counter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "exprtest.h"

using namespace ExprEval;

namespace {

class Evaluation : public testing::TestWithParam<Case> {};

TEST_P(Evaluation, Result)
{
    ExpectCase(GetParam(), true);
}

const int Math = Exception::MathType;
const int DivZero = Exception::DivideByZeroType;

INSTANTIATE_TEST_SUITE_P(
    Operators, Evaluation,
    testing::Values(X("1/0", DivZero), X("1/-0", DivZero), X("0/0", DivZero), V("1/3", 1.0 / 3),
                    X("0^-1", Math, "^"), X("(-8)^(1/3)", Math, "^"), X("10^400", Math, "^"),
                    V("2^0.5", 1.4142135623730951), V("-0", -0.0), V("-(1-1)", -0.0), V("0^0", 1),
                    V("(-8)^3", -512)));

// A result that underflows is that value, not a failure, and it does not
// spoil the operations around it.
INSTANTIATE_TEST_SUITE_P(
    Underflow, Evaluation,
    testing::Values(V("2^-2000", 0.0), V("2^-1074", std::ldexp(1.0, -1074)), V("exp(-1000)", 0.0),
                    V("exp(-745)", std::exp(-745.0)), V("cos(exp(-1000))", 1.0), V("2^-2000 + 1", 1.0),
                    V("(0.5^1070)^1", std::pow(0.5, 1070)), V("poly(10^-200, 1, 0, 0)", 0.0),
                    V("exp(2^-2000)", 1.0), X("exp(1000)", Math, "exp"), X("cosh(1000)", Math, "cosh")));

// "(x = 5)/0" fails with a divide-by-zero error, yet x exists with 0: the parse created x, but the
// zero divisor was checked before the dividend ran, so x was never assigned 5. The cases below
// trace the order: in "(x = 2) / (x = 4)" the right side sets x to 4 first, then the left gives 2,
// so 2/4 = 0.5; in "(x = 4) + x" the left runs first, so 4 + 4 = 8.
TEST(Evaluate, DivisorIsEvaluatedFirst)
{
    Env env;
    Outcome o = env.Run("(x = 5)/0");
    ASSERT_TRUE(o.threw);
    EXPECT_EQ(o.type, DivZero);
    EXPECT_TRUE(env.Has("x"));
    EXPECT_EQ(env.Var("x"), 0.0);

    // "/" and "^" run their right operand first, the others their left.
    struct C {
        const char* text;
        double value;
    } cases[] = {{"(x = 2) / (x = 4)", 0.5}, {"(x = 2) ^ (x = 3)", 8},   {"(x = 4) + x", 8},
                 {"(x = 4) - x", 0},       {"(x = 4) * x", 16},        {"x = 1; x / (x = 2)", 1},
                 {"x = 1; x ^ (x = 2)", 4}, {"x = 1; (x = 2) - x", 0}};
    for (const C& c : cases) {
        // A fresh Env per case, so x never carries over from the case before.
        Env e;
        o = e.Run(c.text);
        ASSERT_FALSE(o.threw) << c.text << " " << o;
        EXPECT_EQ(o.result, c.value) << c.text;
    }
}

TEST(Evaluate, NaNDivisorGivesNaN)
{
    Env env;
    double bound = 0;
    // Binding v writes the default NaN into bound. Dividing by NaN is not a divide-by-zero error;
    // the quotient is NaN.
    env.vlist.AddAddress("v", &bound, std::numeric_limits<double>::quiet_NaN());
    const Outcome o = env.Run("1 / v");
    ASSERT_FALSE(o.threw) << o;
    EXPECT_TRUE(std::isnan(o.result));
}

TEST(Evaluate, VariablesPersistAcrossEvaluationsAndParses)
{
    Env env;
    Outcome o = env.Run("a = 2; b = a * 3");
    ASSERT_FALSE(o.threw);
    EXPECT_EQ(o.result, 6);
    EXPECT_EQ(env.Var("a"), 2);
    EXPECT_EQ(env.Var("b"), 6);
    EXPECT_EQ(env.expr.Evaluate(), 6);

    // The parse creates n at 0, so each evaluation of the same tree adds one: 1 after Run, then 2,
    // then 3.
    ASSERT_FALSE(env.Run("n = n + 1").threw);
    EXPECT_EQ(env.Var("n"), 1);
    EXPECT_EQ(env.expr.Evaluate(), 2);
    EXPECT_EQ(env.expr.Evaluate(), 3);
    // A new parse through the same list finds n with its value.
    o = env.Run("n * 10");
    EXPECT_EQ(o.result, 30);
}

TEST(Evaluate, AssignmentsBeforeAnErrorStay)
{
    Env env;
    const Outcome o = env.Run("a = 7; b = 1/0; c = 2");
    ASSERT_TRUE(o.threw);
    EXPECT_EQ(env.Var("a"), 7);
    // Evaluation stops at the throw: a keeps 7, while c, created by the parse, is never assigned.
    EXPECT_EQ(env.Var("c"), 0);
}

// Evaluate with no parsed tree, or after Clear, throws EmptyExpressionException rather than
// returning a value.
TEST(Evaluate, WithoutTreeThrowsEmpty)
{
    Env env;
    try {
        env.expr.Evaluate();
        FAIL();
    } catch (const EmptyExpressionException& e) {
        EXPECT_EQ(e.GetType(), Exception::EmptyExpressionType);
    }
    ASSERT_FALSE(env.Run("1").threw);
    env.expr.Clear();
    EXPECT_THROW(env.expr.Evaluate(), EmptyExpressionException);
}

TEST(ValueList, AddressesDefaultsAndReset)
{
    ValueList list;
    list.AddDefaultValues();
    double v = 0;
    // AddAddress writes the default 7 into the bound variable at once, and Reset later writes it
    // back there.
    list.AddAddress("v", &v, 7.0);
    EXPECT_EQ(v, 7.0);
    list.Add("w", 3.0);
    double* w = list.GetAddress("w");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 100; ++i)  // addresses stay valid while items are added
        list.Add("x" + std::to_string(i), i);
    EXPECT_EQ(list.GetAddress("w"), w);
    EXPECT_EQ(list.GetAddress("v"), &v);
    v = 1;
    *w = 9;
    list.Reset();
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(*w, 3.0);

    // Names are matched case by case: "PI" is a default constant, "pi" is not found.
    EXPECT_TRUE(list.IsConstant("PI"));
    EXPECT_FALSE(list.IsConstant("v"));
    EXPECT_FALSE(list.IsConstant("absent"));
    EXPECT_EQ(list.GetAddress("absent"), nullptr);
    EXPECT_EQ(list.GetAddress("pi"), nullptr);

    // 104 items: the two defaults E and PI, then v, w and x0 to x99. Item indexes follow the order
    // of adding, defaults first.
    ASSERT_EQ(list.Count(), 104u);
    std::string name;
    double value = 0;
    list.Item(0, &name, &value);
    EXPECT_EQ(name, "E");
    EXPECT_EQ(value, 2.718281828459045);
    list.Item(1, &name, &value);
    EXPECT_EQ(name, "PI");
    EXPECT_EQ(value, 3.141592653589793);
    list.Item(2, &name, nullptr);
    EXPECT_EQ(name, "v");

    // A duplicate name throws AlreadyExistsException carrying that name, whether added by value or
    // by address, and a default constant counts as taken.
    try {
        list.Add("v");
        FAIL();
    } catch (const AlreadyExistsException& e) {
        EXPECT_EQ(e.GetValue(), "v");
        EXPECT_EQ(e.GetType(), Exception::AlreadyExistsType);
    }
    EXPECT_THROW(list.AddAddress("PI", &v), AlreadyExistsException);
    try {
        list.AddAddress("new", nullptr);
        FAIL();
    } catch (const NullPointerException& e) {
        EXPECT_EQ(e.GetValue(), "ValueList::AddAddress");
    }
    try {
        ValueListItem item("i", nullptr, 0.0);
        FAIL();
    } catch (const NullPointerException& e) {
        EXPECT_EQ(e.GetValue(), "ValueListItem::ValueListItem");
    }
    // Clear removes the defaults too.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetAddress("PI"), nullptr);
}

// Counts how often the abort question is asked and stops after a few.
class Stopping : public Expression {
public:
    int asked = 0;
    int stopAt = 1000000;
    // Each call counts one question. It answers yes once the count reaches stopAt, and a yes makes
    // the expression throw AbortException.
    bool DoTestAbort() override { return ++asked >= stopAt; }
};

TEST(Abort, QuestionAskedEveryResetCountSteps)
{
    ValueList vlist;
    FunctionList flist;
    flist.AddDefaultFunctions();
    Stopping e;
    e.SetValueList(&vlist);
    e.SetFunctionList(&flist);
    e.Parse("1 + 2");  // three nodes per evaluation
    e.SetTestAbortCount(5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(e.Evaluate(), 3);
    // 30 steps: asked at step 6, 12, 18, 24, 30 (the count spans evaluations).
    EXPECT_EQ(e.asked, 5);

    // The next question then answers yes. After step 30 it comes at step 36: steps 31 to 33 finish
    // one evaluation, and steps 34 to 36 abort the second, so one evaluation completes.
    e.stopAt = e.asked + 1;
    int evaluations = 0;
    try {
        for (; evaluations < 10; ++evaluations)
            e.Evaluate();
        FAIL();
    } catch (const AbortException& ex) {
        EXPECT_EQ(ex.GetType(), Exception::AbortType);
    }
    EXPECT_EQ(evaluations, 1);

    // With stopAt 0 every question answers yes, and TestAbort(true) asks without any evaluation
    // steps, so it throws at once.
    e.stopAt = 0;
    EXPECT_THROW(e.TestAbort(true), AbortException);
}

TEST(Abort, BaseNeverStops)
{
    Env env;
    // The base DoTestAbort answers no. Here 1000 more evaluations all finish: n is 1 after Run,
    // then 1001.
    env.expr.SetTestAbortCount(0);
    ASSERT_FALSE(env.Run("n = n + 1").threw);
    for (int i = 0; i < 1000; ++i)
        env.expr.Evaluate();
    EXPECT_EQ(env.Var("n"), 1001);
    EXPECT_FALSE(env.expr.DoTestAbort());
}

// Each exception class has a fixed type code from 1 to 16. A new exception has no start or end
// position (NoPos) until they are set, and a plain Exception has an empty value.
TEST(Exception, CodesAndPositions)
{
    EXPECT_EQ(Exception().GetType(), 1);
    EXPECT_EQ(NotFoundException("n").GetType(), 2);
    EXPECT_EQ(AlreadyExistsException("n").GetType(), 3);
    EXPECT_EQ(NullPointerException("n").GetType(), 4);
    EXPECT_EQ(MathException("n").GetType(), 5);
    EXPECT_EQ(DivideByZeroException().GetType(), 6);
    EXPECT_EQ(NoValueListException().GetType(), 7);
    EXPECT_EQ(NoFunctionListException().GetType(), 8);
    EXPECT_EQ(AbortException().GetType(), 9);
    EXPECT_EQ(EmptyExpressionException().GetType(), 10);
    EXPECT_EQ(UnknownTokenException().GetType(), 11);
    EXPECT_EQ(InvalidArgumentCountException("n").GetType(), 12);
    EXPECT_EQ(ConstantAssignException("n").GetType(), 13);
    EXPECT_EQ(ConstantReferenceException("n").GetType(), 14);
    EXPECT_EQ(SyntaxException().GetType(), 15);
    EXPECT_EQ(UnmatchedParenthesisException().GetType(), 16);
    MathException m("sqrt");
    EXPECT_EQ(m.GetValue(), "sqrt");
    EXPECT_EQ(m.GetStart(), NoPos);
    EXPECT_EQ(m.GetEnd(), NoPos);
    m.SetStart(3);
    m.SetEnd(5);
    EXPECT_EQ(m.GetStart(), 3u);
    EXPECT_EQ(m.GetEnd(), 5u);
    EXPECT_EQ(Exception().GetValue(), "");
}

} // namespace
