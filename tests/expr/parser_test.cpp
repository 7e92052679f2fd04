// Tokenizer and parser: precedence, literals, every parse-time exception with
// its positions, and the nesting bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "exprtest.h"
#include "node.h"
#include "parser.h"

using namespace ExprEval;

namespace {

// ValueCase pairs a text with its expected value. Its operator<< prints only the quoted text, so
// failure messages show the input.
struct ValueCase {
    std::string text;
    double value;
};

std::ostream& operator<<(std::ostream& os, const ValueCase& c)
{
    return os << '"' << c.text << '"';
}

class ParseValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ParseValue, Evaluates)
{
    Env env;
    const Outcome o = env.Run(GetParam().text);
    ASSERT_FALSE(o.threw) << o;
    // SameDouble tells -0 from 0, which the "-0" literal case needs.
    EXPECT_TRUE(SameDouble(o.result, GetParam().value)) << o;
}

// ^ groups from the left, so 2^3^2 is (2^3)^2 = 64 and 2^-1^2 is (2^-1)^2 = 0.25. Unary minus
// binds looser than ^, so -2^2 is -4. An unknown name such as x becomes a variable of value 0. A
// text with several statements takes the value of its last one.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ParseValue,
    testing::Values(ValueCase{"2^3^2", 64}, ValueCase{"-2^2", -4}, ValueCase{"2^-1", 0.5}, ValueCase{"--2", 2},
                    ValueCase{"+2", 2}, ValueCase{"2*-3", -6}, ValueCase{"8-3-2", 3}, ValueCase{"8/4/2", 1},
                    ValueCase{"1+2*3", 7}, ValueCase{"(1+2)*3", 9}, ValueCase{"2*3^2", 18}, ValueCase{"2^2*3", 12},
                    ValueCase{"12/2*3", 18}, ValueCase{"2-3+4", 3}, ValueCase{"-3-2", -5}, ValueCase{"1 - -1", 2},
                    ValueCase{"-(2+3)*2", -10}, ValueCase{"2^-1^2", 0.25}, ValueCase{"(((4)))", 4},
                    ValueCase{"max(1, min(5, 3))", 3}, ValueCase{"\t1\t+\t1", 2}, ValueCase{"a = b = 3", 3},
                    ValueCase{"a=1; a+1", 2}, ValueCase{"1;", 1}, ValueCase{"1;2;3", 3}, ValueCase{"x + 1", 1},
                    ValueCase{"a.b_c + 1", 1}, ValueCase{"PI", 3.141592653589793}, ValueCase{"E", 2.718281828459045}));

// # starts a comment that runs to the next \n or \r. Any bytes inside it, even non-ASCII bytes or
// a parenthesis, are ignored.
INSTANTIATE_TEST_SUITE_P(Comments, ParseValue,
                         testing::Values(ValueCase{"1 # note", 1}, ValueCase{"# c\n2", 2}, ValueCase{"# c\r2", 2},
                                         ValueCase{"1 # $\xC3\xA9 (\n+ 2", 3}, ValueCase{"1 #\n#\n+1", 2}));

// A lone "." reads as 0, a number may start or end with the dot, leading zeros are accepted, and
// "-0" keeps its negative sign.
INSTANTIATE_TEST_SUITE_P(Literals, ParseValue,
                         testing::Values(ValueCase{".", 0}, ValueCase{".5", 0.5}, ValueCase{"1.", 1},
                                         ValueCase{"007", 7}, ValueCase{"0.1", 0.1}, ValueCase{"-0", -0.0},
                                         ValueCase{"1.25", 1.25}));

// Literals whose value must be the correctly rounded double of their digits.
TEST(Literal, MatchesCorrectRounding)
{
    const char* texts[] = {"0.1", "0.3", "123.456", "3.14159265358979323846", "2.718281828459045235360",
                           "9007199254740993", "0.000000000000000000001", "1234567890123456789012345678901234567890",
                           "4.35", "1.7976931348623157"};
    for (const char* t : texts) {
        Env env;
        const Outcome o = env.Run(t);
        ASSERT_FALSE(o.threw) << t;
        // strtod gives the correctly rounded double of each text. 9007199254740993 is 2^53 + 1,
        // which lies between two doubles, so rounding must pick the right neighbour.
        EXPECT_EQ(o.result, std::strtod(t, nullptr)) << t;
    }
}

TEST(Literal, HugeAndTinyLiterals)
{
    Env env;
    // More digits than a double can hold overflows to infinity; a long run of
    // fraction zeros goes to zero. Neither is an error.
    const Outcome big = env.Run(std::string(400, '9'));
    ASSERT_FALSE(big.threw);
    EXPECT_TRUE(std::isinf(big.result));
    const Outcome tiny = env.Run("0." + std::string(400, '0') + "1");
    ASSERT_FALSE(tiny.threw);
    EXPECT_EQ(tiny.result, 0.0);
}

// ErrorCase holds the exception expected from one text. start and end are inclusive character
// offsets, or NoPos when the exception has no position.
struct ErrorCase {
    std::string text;
    int type;
    std::string value;
    unsigned long start;
    unsigned long end;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c)
{
    return os << '"' << c.text << '"';
}

class ParseError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseError, Throws)
{
    const ErrorCase& c = GetParam();
    Env env;
    const Outcome o = env.Run(c.text);
    ASSERT_TRUE(o.threw) << o;
    EXPECT_EQ(o.type, c.type) << o;
    EXPECT_EQ(o.value, c.value) << o;
    EXPECT_EQ(o.start, c.start) << o;
    EXPECT_EQ(o.end, c.end) << o;
}

const int Empty = Exception::EmptyExpressionType;
const int Syntax = Exception::SyntaxType;
const int Unmatched = Exception::UnmatchedParenthesisType;
const int Unknown = Exception::UnknownTokenType;
const int NotFound = Exception::NotFoundType;
const int ArgCount = Exception::InvalidArgumentCountType;

// Texts that are empty, only whitespace or only a comment raise EmptyExpression with no positions.
// An unknown byte, including a NUL inside the string, is reported at its own offset. Malformed
// numbers, an exponent and a missing call parenthesis are syntax errors from offset 0 to the bad
// token.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseError,
    testing::Values(ErrorCase{"", Empty, "", NoPos, NoPos}, ErrorCase{"   ", Empty, "", NoPos, NoPos},
                    ErrorCase{"# x", Empty, "", NoPos, NoPos}, ErrorCase{"\n\t\r", Empty, "", NoPos, NoPos},
                    ErrorCase{"1 $ 2", Unknown, "", 2, 2}, ErrorCase{"1 + \xC3\xA9", Unknown, "", 4, 4},
                    ErrorCase{"\x80", Unknown, "", 0, 0}, ErrorCase{std::string("1\0" "2", 3), Unknown, "", 1, 1},
                    ErrorCase{"1.2.3", Syntax, "", 0, 4}, ErrorCase{"2 3", Syntax, "", 0, 2},
                    ErrorCase{"1e5", Syntax, "", 0, 2}, ErrorCase{"a.5", Syntax, "", 0, 2},
                    ErrorCase{"sin 1", Syntax, "", 0, 4}));

// An unclosed parenthesis is reported at the text's last token: "(1" at 1 and "f(1" at 2. A stray
// closing one is reported where it stands. A lone ";" carries no positions.
INSTANTIATE_TEST_SUITE_P(
    Structure, ParseError,
    testing::Values(ErrorCase{";1", Syntax, "", 0, 0}, ErrorCase{"1;;2", Syntax, "", 2, 2},
                    ErrorCase{";", Syntax, "", NoPos, NoPos}, ErrorCase{")", Unmatched, "", 0, 0},
                    ErrorCase{"(1", Unmatched, "", 1, 1}, ErrorCase{"(1))", Unmatched, "", 3, 3},
                    ErrorCase{"f(1", Unmatched, "", 2, 2}, ErrorCase{"()", Syntax, "", 0, 1},
                    ErrorCase{"(1)(2)", Syntax, "", 0, 2}, ErrorCase{"sin(1)(2)", Syntax, "", 3, 5},
                    ErrorCase{"2+", Syntax, "", 0, 1}, ErrorCase{"*2", Syntax, "", 0, 1},
                    ErrorCase{"-", Syntax, "", 0, 0}, ErrorCase{"1 2 + 3", Syntax, "", 0, 2},
                    ErrorCase{"&x", Syntax, "", 0, 1}, ErrorCase{",", Syntax, "", 0, 0}));

// An assignment target must be one plain identifier, otherwise the whole statement is the error
// range. Assigning to a constant names it and spans from the constant to its "=": 4 to 7 in "a =
// PI = 2".
INSTANTIATE_TEST_SUITE_P(
    Assignment, ParseError,
    testing::Values(ErrorCase{"= 3", Syntax, "", 0, 2}, ErrorCase{"a =", Syntax, "", 0, 2},
                    ErrorCase{"a b = 3", Syntax, "", 0, 6}, ErrorCase{"(a) = 3", Syntax, "", 0, 6},
                    ErrorCase{"2 = 3", Syntax, "", 0, 4},
                    ErrorCase{"PI = 3", Exception::ConstantAssignType, "PI", 0, 3},
                    ErrorCase{"a = PI = 2", Exception::ConstantAssignType, "PI", 4, 7}));

// An empty argument is reported at the comma or parenthesis that follows it. A wrong argument
// count spans the call's parentheses, as sin(1,2) does from 3 to 7. A reference to a constant is
// reported at the constant's name, and a bad reference spans from & to the closing parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Calls, ParseError,
    testing::Values(ErrorCase{"max(1,)", Syntax, "", 6, 6}, ErrorCase{"max(,1)", Syntax, "", 4, 4},
                    ErrorCase{"max(1,,2)", Syntax, "", 6, 6}, ErrorCase{"sin(1,2)", ArgCount, "sin", 3, 7},
                    ErrorCase{"SIN(1)", NotFound, "SIN", 0, 2}, ErrorCase{"2(3)", NotFound, "", 0, 0},
                    ErrorCase{"max(1)", ArgCount, "max", 3, 5}, ErrorCase{"rand()", ArgCount, "rand", 4, 5},
                    ErrorCase{"random(1, 2)", ArgCount, "random", 6, 11},
                    ErrorCase{"select(1,2)", ArgCount, "select", 6, 10},
                    ErrorCase{"rand(&s, &t)", ArgCount, "rand", 4, 11},
                    ErrorCase{"rand(&PI)", Exception::ConstantReferenceType, "PI", 6, 7},
                    ErrorCase{"rand(&1)", Syntax, "", 5, 7}, ErrorCase{"rand(&x y)", Syntax, "", 5, 9},
                    ErrorCase{"rand(&)", Syntax, "", 5, 6}));

TEST(Parser, FailedParseKeepsAddedVariablesAndLeavesNoTree)
{
    Env env;
    ASSERT_FALSE(env.Run("1").threw);
    // The parse meets z and w before it reaches the error. Both stay in the list at 0, and the
    // tree from the earlier "1" is dropped.
    const Outcome o = env.Run("z = w + (2 3)");
    ASSERT_TRUE(o.threw);
    EXPECT_EQ(o.type, Syntax);
    EXPECT_TRUE(env.Has("z"));
    EXPECT_TRUE(env.Has("w"));
    EXPECT_EQ(env.Var("z"), 0.0);
    try {
        env.expr.Evaluate();
        FAIL() << "a failed parse must leave no tree";
    } catch (const EmptyExpressionException&) {
    }
}

TEST(Parser, VariablesAreCaseSensitiveAndDotted)
{
    Env env;
    ASSERT_FALSE(env.Run("a.b = 2; A.b = 3; a.b").threw);
    EXPECT_EQ(env.Var("a.b"), 2.0);
    EXPECT_EQ(env.Var("A.b"), 3.0);
    // Dotted names are whole identifiers, so assigning to a.b never creates a.
    EXPECT_FALSE(env.Has("a"));
}

TEST(Parser, Tokens)
{
    Env env;
    Parser p(&env.expr);
    // The parser is driven directly so the token list can be inspected without parsing. The
    // comment is skipped, which places "(" at offset 14.
    p.BuildTokens("a.b_c+1.5 # x\n(2)");
    struct T {
        Token::TokenType type;
        unsigned long start, end;
    } want[] = {{Token::TypeIdentifier, 0, 4}, {Token::TypePlus, 5, 5},        {Token::TypeValue, 6, 8},
                {Token::TypeOpenParenthesis, 14, 14}, {Token::TypeValue, 15, 15}, {Token::TypeCloseParenthesis, 16, 16}};
    ASSERT_EQ(p.Count(), sizeof(want) / sizeof(want[0]));
    for (unsigned long i = 0; i < p.Count(); ++i) {
        EXPECT_EQ(p[i].GetType(), want[i].type) << i;
        EXPECT_EQ(p[i].GetStart(), want[i].start) << i;
        EXPECT_EQ(p[i].GetEnd(), want[i].end) << i;
    }
    EXPECT_EQ(p[0].GetIdentifier(), "a.b_c");
    EXPECT_EQ(p[2].GetValue(), 1.5);
    // Operator tokens carry an empty identifier and the value 0. The enum values are pinned as
    // well, so reordering Token::TokenType fails here.
    EXPECT_EQ(p[1].GetIdentifier(), "");
    EXPECT_EQ(p[1].GetValue(), 0.0);
    EXPECT_EQ(Token::TypeValue, 13);
    EXPECT_EQ(Token::TypeSemicolon, 11);
}

TEST(Parser, NullExpressionIsRefused)
{
    try {
        // Both constructors reject a null expression. The exception value names the constructor
        // that threw.
        Parser p(nullptr);
        FAIL();
    } catch (const NullPointerException& e) {
        EXPECT_EQ(e.GetValue(), "Parser::Parser");
        EXPECT_EQ(e.GetType(), Exception::NullPointerType);
    }
    try {
        ValueNode n(nullptr);
        FAIL();
    } catch (const NullPointerException& e) {
        EXPECT_EQ(e.GetValue(), "Node::Node");
    }
}

TEST(Parser, MissingListsAreReportedAtTheToken)
{
    struct C {
        const char* text;
        bool withFunctions;
        int type;
        unsigned long start, end;
    } cases[] = {{"x", false, Exception::NoValueListType, 0, 0},
                 {"a = 1", false, Exception::NoValueListType, 0, 0},
                 {"sin(1)", false, Exception::NoFunctionListType, 0, 2},
                 {"rand(&s)", true, Exception::NoValueListType, 6, 6}};
    for (const C& c : cases) {
        // The ValueList is never attached, so every parse here has no value list. A missing value
        // list is reported at the first identifier that needs it. A missing function list is
        // reported at the call's name. With functions but no values, rand(&s) fails at s, offset
        // 6.
        ValueList unused;
        FunctionList flist;
        flist.AddDefaultFunctions();
        Expression e;
        if (c.withFunctions)
            e.SetFunctionList(&flist);
        try {
            e.Parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Exception& ex) {
            EXPECT_EQ(ex.GetType(), c.type) << c.text;
            EXPECT_EQ(ex.GetStart(), c.start) << c.text;
            EXPECT_EQ(ex.GetEnd(), c.end) << c.text;
        }
    }
}

// Nesting deeper than the bound is refused as a syntax error instead of
// exhausting the stack; anything below it still parses and evaluates.
TEST(Parser, NestingBound)
{
    // Nesting to depth n - 1, whether in parentheses or unary signs, still parses. n + 1 levels
    // and 20000 levels are syntax errors rather than deep recursion.
    const unsigned long n = Parser::MaxDepth;
    struct C {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {std::string(n - 1, '(') + "1" + std::string(n - 1, ')'), true, 1},
        {std::string(n + 1, '(') + "1" + std::string(n + 1, ')'), false, 0},
        {std::string(n - 2, '-') + "1", true, 1},
        {std::string(20000, '-') + "1", false, 0},
        {std::string(20000, '(') + "1" + std::string(20000, ')'), false, 0},
    };
    std::string sum = "1";
    // The loop adds n - 2 "+1" terms, so sum holds n - 1 ones and evaluates to n - 1. longSum goes
    // far past the bound and must fail.
    for (unsigned long i = 1; i < n - 1; ++i)
        sum += "+1";
    std::string longSum = sum;
    for (int i = 0; i < 20000; ++i)
        longSum += "+1";
    for (const C& c : cases) {
        Env env;
        const Outcome o = env.Run(c.text);
        if (c.ok) {
            ASSERT_FALSE(o.threw) << c.text.size() << " " << o;
            EXPECT_EQ(o.result, c.value);
        } else {
            ASSERT_TRUE(o.threw) << c.text.size();
            EXPECT_EQ(o.type, Syntax) << o;
        }
    }
    Env env;
    Outcome o = env.Run(sum);
    ASSERT_FALSE(o.threw) << o;
    EXPECT_EQ(o.result, double(n - 1));
    o = env.Run(longSum);
    ASSERT_TRUE(o.threw);
    EXPECT_EQ(o.type, Syntax);
}

// A chain of operators (or a run of signs) longer than the bound is refused
// on its first scan, for the whole text, instead of after one rescan per
// level: a long generated text fails at once.
TEST(Parser, OverlongChainsAreRefusedAtOnce)
{
    const unsigned long n = Parser::MaxDepth;
    auto chain = [](const std::string& op, unsigned long count) {
        std::string t = "1";
        // chain("op", count) is "1" followed by count copies of op and "1", so it holds count
        // operators. n operators are refused and n - 1 are accepted.
        for (unsigned long i = 0; i < count; ++i)
            t += op + "1";
        return t;
    };
    struct C {
        std::string text;
        bool ok;
    } cases[] = {
        {chain("+", 20000), false},        {chain("-", n), false},     {chain("*", 20000), false},
        {chain("/", n), false},             {chain("^", 20000), false}, {std::string(20000, '-') + "1", false},
        {"1+" + chain("*", 20000), false}, {chain("+", n - 1), true},  {chain("*", n - 1), true},
        {chain("^", n - 1), true},          {std::string(n - 1, '+') + "1", true},
    };
    for (const C& c : cases) {
        Env env;
        const Outcome o = env.Run(c.text);
        if (c.ok) {
            EXPECT_FALSE(o.threw) << c.text.size() << " " << o;
            continue;
        }
        ASSERT_TRUE(o.threw) << c.text.size();
        EXPECT_EQ(o.type, Syntax) << o;
        // The top-level chain of the text is refused, not a region deep inside.
        const unsigned long whole = c.text.compare(0, 4, "1+1*") == 0 ? 2 : 0;
        EXPECT_EQ(o.start, whole);
        EXPECT_EQ(o.end, c.text.size() - 1);
    }
}

TEST(Parser, OrdinaryLongTextParses)
{
    // A few hundred characters of ordinary text: a sum of header reads and
    // nested calls, as users write them.
    std::string text;
    // Sixty terms of max(i, 2*(1-i)) stay far below the bounds. The expected sum adds the same
    // doubles in the same order, so exact equality is sound.
    for (int i = 0; i < 60; ++i)
        text += (i ? " + " : "") + std::string("max(") + std::to_string(i) + ", 2*(1-" + std::to_string(i) + "))";
    Env env;
    const Outcome o = env.Run(text);
    ASSERT_FALSE(o.threw) << o;
    double want = 0;
    for (int i = 0; i < 60; ++i)
        want += std::max(double(i), 2.0 * (1 - i));
    EXPECT_EQ(o.result, want);
}

} // namespace
