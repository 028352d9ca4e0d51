#pragma once

// Failures that reach the user travel as AppError through futures; the screen that catches one
// shows its message (userMessage strips the "Exception: " of the text form, once).

#include <QException>
#include <QString>

namespace zelvani {

class AppError : public QException
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    // The text form of the error: "Exception: " followed by the message.
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    void raise() const override { throw *this; }
    AppError *clone() const override { return new AppError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text shown for a failure: the first "Exception: " of its text form removed, only the first,
// so a message that embeds another error's text form keeps the inner one.
inline QString userMessage(const QString &errorText)
{
    static const QString prefix = QStringLiteral("Exception: ");
    QString text = errorText;
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

inline QString userMessage(const AppError &error)
{
    return userMessage(error.text());
}

} // namespace zelvani
