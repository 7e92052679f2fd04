/*
 * Defines the expression engine's built-in functions. Each is a pair of classes made by
 * EXPR_FUNCTION: a FunctionNode whose DoEvaluate computes from its argument nodes in m_nodes and
 * its reference variables in m_refs, and a FunctionFactory that names it and creates the node with
 * its bounds. AddDefaultFunctions appends one factory for each. Functions over the C math library
 * clear errno first and throw MathException under their own name when errno is set afterwards. The
 * random functions keep their seed in a reference variable.
 */
#include "func.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <math.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "except.h"
#include "node.h"

namespace ExprEval {

// The names follow the same order in which AddDefaultFunctions registers the factories; keep the
// two, and each factory's GetName, in step when adding a function.
const char* const BuiltinFunctionNames[BuiltinFunctionCount] = {
    "abs",   "mod",    "ipart",     "fpart", "min",  "max",      "sqrt",     "sin",  "cos",    "tan",   "sinh",
    "cosh",  "tanh",   "asin",      "acos",  "atan", "atan2",    "log",      "ln",   "exp",    "logn",  "ceil",
    "floor", "rand",   "random",    "randomize",     "deg",      "rad",      "rect2pol",       "pol2rect",
    "if",    "select", "equal",     "above", "below", "clip",    "clamp",    "rescale",        "poly",
    "and",   "or",     "not"};

namespace {

const double Pi = 3.141592653589793;

// Seed of "randomize": shared by every expression of the process.
std::atomic<std::uint64_t> curcall{1};

// Callers set errno to 0 before the calls they want checked, since any earlier nonzero errno would
// also throw here.
void TestErrno(const char* name)
{
    if (errno != 0)
        throw MathException(name);
}

// The seed variable truncated to a signed 64-bit integer; NaN and values
// outside that range give its lowest value.
std::int64_t SeedOf(double v)
{
    // The negated test also sends NaN to INT64_MIN. The bounds, -2^63 inclusive and 2^63
    // exclusive, are exact in a double, so the cast below only ever sees values that fit.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

// One step of the generator on *seed; the fraction in [0, 1].
double RandomStep(double* seed)
{
    // The arithmetic is done in unsigned 64 bits so that overflow wraps. From seed 1, s = 214013 +
    // 2531011 = 2745024, which becomes the new seed.
    const std::uint64_t s = static_cast<std::uint64_t>(SeedOf(*seed)) * 214013u + 2531011u;
    *seed = static_cast<double>(static_cast<std::int64_t>(s));
    // Bits 16 to 30 give 0 to 32767, and dividing by 32767 makes both ends reachable; for s =
    // 2745024 the result is 41 / 32767, about 0.00125.
    return static_cast<double>((s >> 16) & 32767u) / 32767.0;
}

// The arguments evaluated in order, each replacing the result so far when
// better(value, result) holds; the first one starts it.
template <class Better>
double Extreme(const std::vector<std::unique_ptr<Node>>& nodes, Better better)
{
    // nodes[0] needs at least one argument; min and max are declared with 2 as their first bound.
    double r = nodes[0]->Evaluate();
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const double v = nodes[i]->Evaluate();
        // The strict test keeps the earliest of equal values and skips a later NaN, but a leading
        // NaN stays: min(3, NaN, 1) is 1, while min(NaN, 1) is NaN.
        if (better(v, r))
            r = v;
    }
    return r;
}

} // namespace

// Each use defines a node class and its factory in place and ends with the head of DoEvaluate, so
// the block after the use is that function's body. DoCreate returns a new node with the four
// bounds passed to SetArgumentCount; in the uses here, the last pair matches how many m_refs
// entries the body reads.
#define EXPR_FUNCTION(PREFIX, NAME, MINA, MAXA, MINR, MAXR)                                                   \
    class PREFIX##FunctionNode : public FunctionNode {                                                       \
    public:                                                                                                  \
        explicit PREFIX##FunctionNode(Expression* expression) : FunctionNode(expression) {}                  \
        double DoEvaluate() override;                                                                        \
    };                                                                                                       \
    class PREFIX##FunctionFactory : public FunctionFactory {                                                 \
    public:                                                                                                  \
        std::string GetName() const override { return NAME; }                                                \
        FunctionNode* DoCreate(Expression* expression) override                                              \
        {                                                                                                    \
            FunctionNode* node = new PREFIX##FunctionNode(expression);                                       \
            node->SetArgumentCount(MINA, MAXA, MINR, MAXR);                                                  \
            return node;                                                                                     \
        }                                                                                                    \
    };                                                                                                       \
    double PREFIX##FunctionNode::DoEvaluate()

// The one-argument functions of the math library, with the errno test.
#define EXPR_LIBFUNCTION(PREFIX, NAME, CALL)                                                                  \
    EXPR_FUNCTION(PREFIX, NAME, 1, 1, 0, 0)                                                                  \
    {                                                                                                        \
        errno = 0;                                                                                           \
        const double a = m_nodes[0]->Evaluate();                                                             \
        const double r = MathCall(CALL, a);                                                  \
        TestErrno(NAME);                                                                                     \
        return r;                                                                                            \
    }

// The two-argument functions of the math library, the second argument
// evaluated first, with the errno test.
#define EXPR_LIBFUNCTION2(PREFIX, NAME, CALL)                                                                 \
    EXPR_FUNCTION(PREFIX, NAME, 2, 2, 0, 0)                                                                  \
    {                                                                                                        \
        errno = 0;                                                                                           \
        const double b = m_nodes[1]->Evaluate();                                                             \
        const double a = m_nodes[0]->Evaluate();                                                             \
        const double r = MathCall(CALL, a, b);                                                               \
        TestErrno(NAME);                                                                                     \
        return r;                                                                                            \
    }

namespace {

EXPR_FUNCTION(abs_, "abs", 1, 1, 0, 0)
{
    return std::fabs(m_nodes[0]->Evaluate());
}

// fmod keeps the sign of the dividend, so mod(-7, 3) is -1, not 2.
EXPR_LIBFUNCTION2(mod_, "mod", ::fmod)

EXPR_FUNCTION(ipart_, "ipart", 1, 1, 0, 0)
{
    double ip;
    // modf splits toward zero, so ipart(-2.7) is -2 and fpart(-2.7) is -0.7.
    std::modf(m_nodes[0]->Evaluate(), &ip);
    return ip;
}

EXPR_FUNCTION(fpart_, "fpart", 1, 1, 0, 0)
{
    double ip;
    return std::modf(m_nodes[0]->Evaluate(), &ip);
}

EXPR_FUNCTION(min_, "min", 2, -1, 0, 0)
{
    return Extreme(m_nodes, [](double v, double r) { return v < r; });
}

EXPR_FUNCTION(max_, "max", 2, -1, 0, 0)
{
    return Extreme(m_nodes, [](double v, double r) { return v > r; });
}

// Each of these wraps one library call. Further down, "log" maps to the base-10 logarithm and "ln"
// to the natural one.
EXPR_LIBFUNCTION(sqrt_, "sqrt", ::sqrt)
EXPR_LIBFUNCTION(sin_, "sin", ::sin)
EXPR_LIBFUNCTION(cos_, "cos", ::cos)
EXPR_LIBFUNCTION(tan_, "tan", ::tan)
EXPR_LIBFUNCTION(sinh_, "sinh", ::sinh)
EXPR_LIBFUNCTION(cosh_, "cosh", ::cosh)
EXPR_LIBFUNCTION(tanh_, "tanh", ::tanh)
EXPR_LIBFUNCTION(asin_, "asin", ::asin)
EXPR_LIBFUNCTION(acos_, "acos", ::acos)
EXPR_LIBFUNCTION(atan_, "atan", ::atan)

EXPR_LIBFUNCTION2(atan2_, "atan2", ::atan2)

EXPR_LIBFUNCTION(log_, "log", ::log10)
EXPR_LIBFUNCTION(ln_, "ln", ::log)
EXPR_LIBFUNCTION(exp_, "exp", ::exp)

EXPR_FUNCTION(logn_, "logn", 2, 2, 0, 0)
{
    errno = 0;
    // The base, the second argument, goes first. A base of 1, whose logarithm is 0, then throws
    // before the value is evaluated, instead of dividing by zero.
    const double base = m_nodes[1]->Evaluate();
    const double lb = MathCall(::log, base);
    if (lb == 0.0)
        throw MathException("logn");
    const double v = m_nodes[0]->Evaluate();
    const double lv = MathCall(::log, v);
    TestErrno("logn");
    // Change of base: logn(8, 2) is ln 8 / ln 2, which is 3.
    return lv / lb;
}

EXPR_FUNCTION(ceil_, "ceil", 1, 1, 0, 0)
{
    return std::ceil(m_nodes[0]->Evaluate());
}

EXPR_FUNCTION(floor_, "floor", 1, 1, 0, 0)
{
    return std::floor(m_nodes[0]->Evaluate());
}

EXPR_FUNCTION(rand_, "rand", 0, 0, 1, 1)
{
    // The only reference is the seed variable. Each call advances it in place, so successive calls
    // give a sequence.
    return RandomStep(m_refs[0]);
}

EXPR_FUNCTION(random_, "random", 2, 2, 1, 1)
{
    // lo is evaluated before hi. Because the fraction includes both 0 and 1, results span lo to hi
    // inclusive; random(10, 20) with a fraction of 0.5 gives 15.
    const double lo = m_nodes[0]->Evaluate();
    const double hi = m_nodes[1]->Evaluate();
    const double f = RandomStep(m_refs[0]);
    return (hi - lo) * f + lo;
}

EXPR_FUNCTION(randomize_, "randomize", 0, 0, 1, 1)
{
    // The shared counter gives each call its own number, so two calls in the same clock tick and
    // second still start from different products.
    const std::uint64_t call = curcall.fetch_add(1);
    const std::uint64_t t = (static_cast<std::uint64_t>(static_cast<std::int64_t>(std::clock())) + call + 1024u) *
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(std::time(nullptr)));
    // The product wraps in 64 bits, and the signed remainder keeps the sign of the truncation, so
    // the seed may be negative. randomize itself returns 0; its effect is the new seed in its
    // reference.
    const std::int64_t seed = static_cast<std::int64_t>(t) % 2176971487LL;
    *m_refs[0] = static_cast<double>(seed);
    return 0.0;
}

EXPR_FUNCTION(deg_, "deg", 1, 1, 0, 0)
{
    return m_nodes[0]->Evaluate() * 180.0 / Pi;
}

EXPR_FUNCTION(rad_, "rad", 1, 1, 0, 0)
{
    return m_nodes[0]->Evaluate() * Pi / 180.0;
}

EXPR_FUNCTION(rect2pol_, "rect2pol", 2, 2, 2, 2)
{
    errno = 0;
    const double x = m_nodes[0]->Evaluate();
    const double y = m_nodes[1]->Evaluate();
    const double radius = std::sqrt(x * x + y * y);  // never negative: no library error
    // atan2 gives negative angles below the x axis, and these are moved up by 2 Pi, so x = 0, y =
    // -1 stores 3 Pi / 2 rather than -Pi / 2.
    double angle = MathCall(::atan2, y, x);
    // The references are written only after this check, so a failure leaves both variables as they
    // were.
    TestErrno("rect2pol");
    *m_refs[0] = radius;
    if (angle < 0.0)
        angle += 6.283185307179586;
    *m_refs[1] = angle;
    return radius;
}

EXPR_FUNCTION(pol2rect_, "pol2rect", 2, 2, 2, 2)
{
    errno = 0;
    const double radius = m_nodes[0]->Evaluate();
    const double angle = m_nodes[1]->Evaluate();
    const double s = MathCall(::sin, angle);
    const double c = MathCall(::cos, angle);
    // As in rect2pol, nothing is written on failure. pol2rect(2, Pi / 2) stores an x of about
    // 1.2e-16 and a y of 2, and returns x.
    TestErrno("pol2rect");
    *m_refs[0] = radius * c;
    *m_refs[1] = radius * s;
    return *m_refs[0];
}

EXPR_FUNCTION(if_, "if", 3, 3, 0, 0)
{
    const double c = m_nodes[0]->Evaluate();
    // Only the chosen branch is evaluated. A NaN condition counts as true, since NaN != 0.
    return c != 0.0 ? m_nodes[1]->Evaluate() : m_nodes[2]->Evaluate();
}

EXPR_FUNCTION(select_, "select", 3, 4, 0, 0)
{
    const double c = m_nodes[0]->Evaluate();
    // A negative condition picks the second argument, zero the third, and positive the fourth, or
    // the third again when there are only three. A NaN condition fails both tests and is treated
    // as positive.
    if (c < 0.0)
        return m_nodes[1]->Evaluate();
    if (c == 0.0 || m_nodes.size() < 4)
        return m_nodes[2]->Evaluate();
    return m_nodes[3]->Evaluate();
}

EXPR_FUNCTION(equal_, "equal", 2, 2, 0, 0)
{
    const double a = m_nodes[0]->Evaluate();
    const double b = m_nodes[1]->Evaluate();
    // The comparison is exact: values that differ only by rounding give 0, and NaN is never equal,
    // even to itself.
    return a == b ? 1.0 : 0.0;
}

EXPR_FUNCTION(above_, "above", 2, 2, 0, 0)
{
    const double a = m_nodes[0]->Evaluate();
    const double b = m_nodes[1]->Evaluate();
    return a > b ? 1.0 : 0.0;
}

EXPR_FUNCTION(below_, "below", 2, 2, 0, 0)
{
    const double a = m_nodes[0]->Evaluate();
    const double b = m_nodes[1]->Evaluate();
    return a < b ? 1.0 : 0.0;
}

EXPR_FUNCTION(clip_, "clip", 3, 3, 0, 0)
{
    const double v = m_nodes[0]->Evaluate();
    const double lo = m_nodes[1]->Evaluate();
    const double hi = m_nodes[2]->Evaluate();
    // lo is tested first, so when lo is above hi a value below lo gives lo: clip(5, 10, 0) is 10.
    // A NaN value fails both tests and is returned unchanged.
    if (v < lo)
        return lo;
    if (hi < v)
        return hi;
    return v;
}

EXPR_FUNCTION(clamp_, "clamp", 3, 3, 0, 0)
{
    const double v = m_nodes[0]->Evaluate();
    const double lo = m_nodes[1]->Evaluate();
    const double hi = m_nodes[2]->Evaluate();
    // Equal bounds return lo instead of taking fmod by zero.
    if (lo == hi)
        return lo;
    // No test of its own, but an error stays in errno for the caller.
    const double c = LibCall(::fmod, v - lo, hi - lo);
    // The value wraps into the range: clamp(7, 0, 5) is 0 + 2 = 2, and clamp(-1, 0, 5), whose fmod
    // is -1, is 5 - 1 = 4.
    return c < 0.0 ? hi + c : lo + c;
}

EXPR_FUNCTION(rescale_, "rescale", 5, 5, 0, 0)
{
    const double v = m_nodes[0]->Evaluate();
    const double from0 = m_nodes[1]->Evaluate();
    const double from1 = m_nodes[2]->Evaluate();
    const double to0 = m_nodes[3]->Evaluate();
    const double to1 = m_nodes[4]->Evaluate();
    const double span = from1 - from0;
    // An empty source range maps every value to to0 instead of dividing by zero.
    if (span == 0.0)
        return to0;
    // A linear map: rescale(5, 0, 10, 100, 200) is 100 + 5 * 100 / 10 = 150.
    return to0 + (v - from0) * (to1 - to0) / span;
}

EXPR_FUNCTION(poly_, "poly", 2, -1, 0, 0)
{
    const double x = m_nodes[0]->Evaluate();
    // errno is cleared after x is evaluated, so anything x leaves in errno is not reported under
    // poly.
    errno = 0;
    double sum = 0.0;
    // Coefficients run from the highest power down. poly(2, 3, 0, 1) has four arguments, so power
    // starts at 2 and the sum is 3*4 + 0*2 + 1*1 = 13.
    double power = static_cast<double>(m_nodes.size() - 2);
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        const double c = m_nodes[i]->Evaluate();
        sum += MathCall(::pow, x, power) * c;
        power -= 1.0;
    }
    TestErrno("poly");
    return sum;
}

EXPR_FUNCTION(and_, "and", 2, 2, 0, 0)
{
    // Short-circuit: the second argument is evaluated only when the first is nonzero, and the
    // result is always 0 or 1. NaN counts as nonzero.
    if (m_nodes[0]->Evaluate() == 0.0)
        return 0.0;
    return m_nodes[1]->Evaluate() == 0.0 ? 0.0 : 1.0;
}

EXPR_FUNCTION(or_, "or", 2, 2, 0, 0)
{
    // Here the second argument is evaluated only when the first is zero.
    if (m_nodes[0]->Evaluate() != 0.0)
        return 1.0;
    return m_nodes[1]->Evaluate() != 0.0 ? 1.0 : 0.0;
}

EXPR_FUNCTION(not_, "not", 1, 1, 0, 0)
{
    return m_nodes[0]->Evaluate() == 0.0 ? 1.0 : 0.0;
}

} // namespace

void FunctionList::AddDefaultFunctions()
{
    // Appends without clearing, so a second call adds a second set. The order matches
    // BuiltinFunctionNames.
    m_factories.push_back(std::make_unique<abs_FunctionFactory>());
    m_factories.push_back(std::make_unique<mod_FunctionFactory>());
    m_factories.push_back(std::make_unique<ipart_FunctionFactory>());
    m_factories.push_back(std::make_unique<fpart_FunctionFactory>());
    m_factories.push_back(std::make_unique<min_FunctionFactory>());
    m_factories.push_back(std::make_unique<max_FunctionFactory>());
    m_factories.push_back(std::make_unique<sqrt_FunctionFactory>());
    m_factories.push_back(std::make_unique<sin_FunctionFactory>());
    m_factories.push_back(std::make_unique<cos_FunctionFactory>());
    m_factories.push_back(std::make_unique<tan_FunctionFactory>());
    m_factories.push_back(std::make_unique<sinh_FunctionFactory>());
    m_factories.push_back(std::make_unique<cosh_FunctionFactory>());
    m_factories.push_back(std::make_unique<tanh_FunctionFactory>());
    m_factories.push_back(std::make_unique<asin_FunctionFactory>());
    m_factories.push_back(std::make_unique<acos_FunctionFactory>());
    m_factories.push_back(std::make_unique<atan_FunctionFactory>());
    m_factories.push_back(std::make_unique<atan2_FunctionFactory>());
    m_factories.push_back(std::make_unique<log_FunctionFactory>());
    m_factories.push_back(std::make_unique<ln_FunctionFactory>());
    m_factories.push_back(std::make_unique<exp_FunctionFactory>());
    m_factories.push_back(std::make_unique<logn_FunctionFactory>());
    m_factories.push_back(std::make_unique<ceil_FunctionFactory>());
    m_factories.push_back(std::make_unique<floor_FunctionFactory>());
    m_factories.push_back(std::make_unique<rand_FunctionFactory>());
    m_factories.push_back(std::make_unique<random_FunctionFactory>());
    m_factories.push_back(std::make_unique<randomize_FunctionFactory>());
    m_factories.push_back(std::make_unique<deg_FunctionFactory>());
    m_factories.push_back(std::make_unique<rad_FunctionFactory>());
    m_factories.push_back(std::make_unique<rect2pol_FunctionFactory>());
    m_factories.push_back(std::make_unique<pol2rect_FunctionFactory>());
    m_factories.push_back(std::make_unique<if_FunctionFactory>());
    m_factories.push_back(std::make_unique<select_FunctionFactory>());
    m_factories.push_back(std::make_unique<equal_FunctionFactory>());
    m_factories.push_back(std::make_unique<above_FunctionFactory>());
    m_factories.push_back(std::make_unique<below_FunctionFactory>());
    m_factories.push_back(std::make_unique<clip_FunctionFactory>());
    m_factories.push_back(std::make_unique<clamp_FunctionFactory>());
    m_factories.push_back(std::make_unique<rescale_FunctionFactory>());
    m_factories.push_back(std::make_unique<poly_FunctionFactory>());
    m_factories.push_back(std::make_unique<and_FunctionFactory>());
    m_factories.push_back(std::make_unique<or_FunctionFactory>());
    m_factories.push_back(std::make_unique<not_FunctionFactory>());
}

} // namespace ExprEval
