#pragma once
// The framework's exception family and the one helper that builds every
// message text: kind, optional description, method, source and line,
// joined by " : ".
#include "Utilities/Storage/Result.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace Oryx {

// Common base of every framework exception.
class ExceptionBase {
public:
    virtual ~ExceptionBase() = default;
    // The message text of the standard-exception part of the object.
    virtual const char* GetMessageText() const noexcept = 0;
};

// Holds its message in a string member of its own.
class FailedResultException : public std::exception {
public:
    explicit FailedResultException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

template <class StdBase>
class Exception : public StdBase, public ExceptionBase {
public:
    explicit Exception(const std::string& message) : StdBase(message) {}
    const char* GetMessageText() const noexcept override { return this->what(); }
};

template <class StdBase>
class ExceptionNoMsg : public StdBase, public ExceptionBase {
public:
    ExceptionNoMsg() = default;
    const char* what() const noexcept override { return "bad allocation"; }
    const char* GetMessageText() const noexcept override { return what(); }
};

using RuntimeError = Exception<std::runtime_error>;
using LogicError = Exception<std::logic_error>;
using OutOfRangeError = Exception<std::out_of_range>;
using DomainError = Exception<std::domain_error>;
using InvalidArgumentError = Exception<std::invalid_argument>;
using FailedResultError = Exception<FailedResultException>;
using BadAllocError = ExceptionNoMsg<std::bad_alloc>;

// The kind text that opens the message of each exception class.
template <class E> constexpr std::string_view KindText();
template <> constexpr std::string_view KindText<RuntimeError>() { return "Runtime Error : "; }
template <> constexpr std::string_view KindText<LogicError>() { return "Logic Error : "; }
template <> constexpr std::string_view KindText<OutOfRangeError>() { return "Out of Range : "; }
template <> constexpr std::string_view KindText<DomainError>() { return "Domain Error : "; }
template <> constexpr std::string_view KindText<InvalidArgumentError>() { return "Invalid Argument : "; }
template <> constexpr std::string_view KindText<FailedResultError>() { return "Failed Result : "; }

// Source part of a message: the path below the framework's or the
// application's source folder, without extension ("ObjectBase/RefCountedObject").
std::string SourceNameFromFile(std::string_view file);

// Builds the full message text. An empty description leaves that part out.
std::string FormatErrorText(std::string_view kind, std::string_view description, std::string_view method,
                            std::string_view file, int line);

// Description of a failed result: "ORYXRESULT = " and the code in %X.
std::string FailedResultDescription(ORYXRESULT result);

template <class E>
[[noreturn]] void RaiseError(std::string_view description, std::string_view method, const char* file, int line) {
    throw E(FormatErrorText(KindText<E>(), description, method, file, line));
}

[[noreturn]] void RaiseNullPointer(std::string_view description, std::string_view method, const char* file,
                                   int line);
[[noreturn]] void RaiseFailedResult(ORYXRESULT result, std::string_view method, const char* file, int line);
[[noreturn]] void RaiseBadAlloc();

// Name of a type in the compiler form the messages use: "class Oryx::LControl",
// template arguments without blanks after commas.
std::string TypeDisplayName(const std::type_info& type, bool isClass);
template <class T> std::string TypeDisplayName() {
    return TypeDisplayName(typeid(T), std::is_class_v<T> || std::is_union_v<T>);
}

} // namespace Oryx

// Raise sites: the kind is one of the exception classes above; the method
// text is given exactly as the message must show it.
#define ORYX_RAISE(Kind, description, method) ::Oryx::RaiseError<Kind>((description), (method), __FILE__, __LINE__)
#define ORYX_RAISE_NULL(description, method) ::Oryx::RaiseNullPointer((description), (method), __FILE__, __LINE__)
#define ORYX_RAISE_FAILED(result, method) ::Oryx::RaiseFailedResult((result), (method), __FILE__, __LINE__)

// Result -> exception: raise a failed-result error when the code is negative.
#define ORYX_CHECK_RESULT(expr, method)                                                                       \
    do {                                                                                                      \
        const ::Oryx::ORYXRESULT oryxCheckedResult_ = (expr);                                                 \
        if (oryxCheckedResult_ < 0)                                                                           \
            ::Oryx::RaiseFailedResult(oryxCheckedResult_, (method), __FILE__, __LINE__);                      \
    } while (0)

// Null-pointer check with the "Null Pointer : " description.
#define ORYX_CHECK_NULL(pointer, description, method)                                                         \
    do {                                                                                                      \
        if ((pointer) == nullptr)                                                                             \
            ::Oryx::RaiseNullPointer((description), (method), __FILE__, __LINE__);                            \
    } while (0)
