/*
 * Constructors of the expression engine's errors: the base records a type code and a text. Each
 * subclass passes only its own fixed code and, where it takes one, the name of the variable,
 * function or method at fault. Positions start unset and are left for SetStart and SetEnd.
 */
#include "except.h"

namespace ExprEval {

// A bare Exception carries the generic code Type and an empty text.
Exception::Exception() : Exception(Type, std::string()) {}

// Both positions start as the largest unsigned long, which is what the header's -1 means.
Exception::Exception(int type, const std::string& value)
    : m_type(type), m_value(value), m_start(static_cast<unsigned long>(-1)), m_end(static_cast<unsigned long>(-1))
{
}

Exception::~Exception() = default;

NotFoundException::NotFoundException(const std::string& name) : Exception(NotFoundType, name) {}
AlreadyExistsException::AlreadyExistsException(const std::string& name) : Exception(AlreadyExistsType, name) {}
NullPointerException::NullPointerException(const std::string& method) : Exception(NullPointerType, method) {}
MathException::MathException(const std::string& function) : Exception(MathType, function) {}
DivideByZeroException::DivideByZeroException() : Exception(DivideByZeroType, std::string()) {}
NoValueListException::NoValueListException() : Exception(NoValueListType, std::string()) {}
NoFunctionListException::NoFunctionListException() : Exception(NoFunctionListType, std::string()) {}
AbortException::AbortException() : Exception(AbortType, std::string()) {}
EmptyExpressionException::EmptyExpressionException() : Exception(EmptyExpressionType, std::string()) {}
UnknownTokenException::UnknownTokenException() : Exception(UnknownTokenType, std::string()) {}
InvalidArgumentCountException::InvalidArgumentCountException(const std::string& function)
    : Exception(InvalidArgumentCountType, function)
{
}
ConstantAssignException::ConstantAssignException(const std::string& name) : Exception(ConstantAssignType, name) {}
ConstantReferenceException::ConstantReferenceException(const std::string& name)
    : Exception(ConstantReferenceType, name)
{
}
SyntaxException::SyntaxException() : Exception(SyntaxType, std::string()) {}
UnmatchedParenthesisException::UnmatchedParenthesisException() : Exception(UnmatchedParenthesisType, std::string()) {}

} // namespace ExprEval
