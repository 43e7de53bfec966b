#pragma once

// How the send pages report a failure inside a handler: the handler catches it, writes the
// error-log line "KWT-<object>-<procedure>:<number> <description>" and shows its own fixed
// message (or the description, where that is what the user is told).

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace tavo {

// A failure with the number the error log carries.
class SendError : public std::runtime_error {
public:
    SendError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number) {}
    int number() const { return m_number; }

private:
    int m_number;
};

// Numbers for the failures the send pages raise themselves.
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrDivisionByZero = 11;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrOther = 9999;

// The number and the description of a caught exception.
int errorNumber(const std::exception& e);
QString errorDescription(const std::exception& e);

// Writes "KWT-<object>-<procedure>:<number> <description>" to the error log; never throws.
void logHandlerError(const QString& object, const QString& procedure, const std::exception& e) noexcept;
void logHandlerError(const QString& object, const QString& procedure, const QString& description) noexcept;

}  // namespace tavo
