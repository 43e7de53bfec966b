#pragma once

// How a handler reports a failure: it catches it, writes the error-log line
// "KWT-<object>-<procedure>:<number> <description>" and carries on or shows its own fixed
// message (or the description, where that is what the user is told). Every such line of the
// client is built here.

#include <QString>

#include <exception>
#include <stdexcept>

namespace tavo {

// A failure with the number the error log carries.
class HandlerError : public std::runtime_error {
public:
    HandlerError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number) {}
    int number() const { return m_number; }

private:
    int m_number;
};

// Numbers for the failures the client raises itself.
inline constexpr int kErrOverflow = 6;
inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrDivisionByZero = 11;
inline constexpr int kErrTypeMismatch = 13;
inline constexpr int kErrOther = 9999;

// The number and the description of a caught exception.
int errorNumber(const std::exception& e);
QString errorDescription(const std::exception& e);

// "<program>-<object>-<procedure>:", the start of every error-log line of a handler; the
// client writes "KWT", the updater its own name.
QString errorLogPrefix(const QString& object, const QString& procedure, const QString& program = QStringLiteral("KWT"));
// "KWT-<object>-<procedure>:<number> <description>".
QString errorLogLine(const QString& object, const QString& procedure, int number, const QString& description);

// Writes the line to the error log; never throws.
void logHandlerError(const QString& object, const QString& procedure, const std::exception& e) noexcept;
void logHandlerError(const QString& object, const QString& procedure, int number, const QString& description) noexcept;
// The same with kErrOther.
void logHandlerError(const QString& object, const QString& procedure, const QString& description) noexcept;

}  // namespace tavo
