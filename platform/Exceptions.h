// The error kinds the commands raise and the default error report shows.
// Messages are UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string reason = {})
        : std::runtime_error(message), FReason(std::move(reason))
    {
    }
    // The system's reason ("No space left on device"), where there is one;
    // the message itself stays the one the user is shown.
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

// The silent abort: unwinds a command and is never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& fileName, std::string reason = {})
        : Exception("ファイル " + fileName + " は開けません", std::move(reason)) {}
};

class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& fileName, std::string reason = {})
        : Exception("ファイル " + fileName + " を作成できません", std::move(reason)) {}
};

// A read or write that failed or came up short after the file was open.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};
