// Errors of the expression engine. Every one is thrown by value and caught by
// reference to ExprEval::Exception; positions are 0-based byte offsets into
// the expression text (end inclusive), or -1 where there is no position.
#ifndef VEMLOR_EXPR_EXCEPT_H
#define VEMLOR_EXPR_EXCEPT_H

#include <exception>
#include <string>

namespace ExprEval {

// The base of every engine error. what() is not overridden, so callers tell errors apart by
// GetType and read the name involved from GetValue.
class Exception : public std::exception {
public:
    enum ExceptionType {
        // Codes run from 1 upward in declaration order, one for each subclass below, so Type is 1
        // and UnmatchedParenthesisType is 16. Inserting or reordering an entry changes every later
        // value.
        Type = 1,
        NotFoundType,
        AlreadyExistsType,
        NullPointerType,
        MathType,
        DivideByZeroType,
        NoValueListType,
        NoFunctionListType,
        AbortType,
        EmptyExpressionType,
        UnknownTokenType,
        InvalidArgumentCountType,
        ConstantAssignType,
        ConstantReferenceType,
        SyntaxType,
        UnmatchedParenthesisType
    };

    Exception();
    ~Exception() override;

    int GetType() const { return m_type; }
    const std::string& GetValue() const { return m_value; }
    // Either position reads as the largest unsigned long, which is -1 converted, when none was
    // set.
    unsigned long GetStart() const { return m_start; }
    unsigned long GetEnd() const { return m_end; }
    // Positions are set after construction, because no constructor takes one.
    void SetStart(unsigned long start) { m_start = start; }
    void SetEnd(unsigned long end) { m_end = end; }

protected:
    // Protected: outside code can build only the generic Type through the default constructor, and
    // every other code comes from a subclass.
    Exception(int type, const std::string& value);

private:
    int m_type;
    // Name of the variable, function or method concerned; it is empty for the errors whose
    // constructors take no argument.
    std::string m_value;
    unsigned long m_start;
    unsigned long m_end;
};

class NotFoundException : public Exception {
public:
    explicit NotFoundException(const std::string& name);
};

class AlreadyExistsException : public Exception {
public:
    explicit AlreadyExistsException(const std::string& name);
};

class NullPointerException : public Exception {
public:
    explicit NullPointerException(const std::string& method);
};

class MathException : public Exception {
public:
    explicit MathException(const std::string& function);
};

class DivideByZeroException : public Exception {
public:
    DivideByZeroException();
};

class NoValueListException : public Exception {
public:
    NoValueListException();
};

class NoFunctionListException : public Exception {
public:
    NoFunctionListException();
};

class AbortException : public Exception {
public:
    AbortException();
};

class EmptyExpressionException : public Exception {
public:
    EmptyExpressionException();
};

class UnknownTokenException : public Exception {
public:
    UnknownTokenException();
};

// Only the function's name is kept, not the count that was given or expected.
class InvalidArgumentCountException : public Exception {
public:
    explicit InvalidArgumentCountException(const std::string& function);
};

class ConstantAssignException : public Exception {
public:
    explicit ConstantAssignException(const std::string& name);
};

class ConstantReferenceException : public Exception {
public:
    explicit ConstantReferenceException(const std::string& name);
};

class SyntaxException : public Exception {
public:
    SyntaxException();
};

class UnmatchedParenthesisException : public Exception {
public:
    UnmatchedParenthesisException();
};

} // namespace ExprEval

#endif
