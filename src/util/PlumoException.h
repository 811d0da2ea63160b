#pragma once

#include <QString>

#include <exception>

// A failure inside a long operation or a programming error: a short internal name ("retr",
// "paste", "PlumoClient"), the message that the catching step shows and, when known, its cause
// (why the command failed, in words for the user).
class PlumoException final : public std::exception
{
public:
    PlumoException(QString name, QString reason, QString cause = {})
        : m_name(std::move(name))
        , m_reason(std::move(reason))
        , m_cause(std::move(cause))
        , m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8())
    { }

    QString name() const { return m_name; }
    QString reason() const { return m_reason; }
    QString cause() const { return m_cause; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QString m_cause;
    QByteArray m_what;
};
