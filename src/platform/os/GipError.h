#pragma once

#include <QString>
#include <stdexcept>

// The error that a command raises to end itself with a message for the user; the
// application's default error handling shows the message in an error box.
class GipError : public std::runtime_error {
public:
    explicit GipError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
