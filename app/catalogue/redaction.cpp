#include "redaction.h"

#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace zelvani {

namespace {

// Query names whose values are secrets (case-insensitive).
const QStringList &secretQueryNames()
{
    static const QStringList names = {
        QStringLiteral("username"), QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("pass"),
        QStringLiteral("passwd"), QStringLiteral("pwd"), QStringLiteral("token"), QStringLiteral("access_token"),
        QStringLiteral("refresh_token"), QStringLiteral("auth"), QStringLiteral("auth_token"), QStringLiteral("api_key"),
        QStringLiteral("apikey"), QStringLiteral("key"), QStringLiteral("secret"), QStringLiteral("signature"),
        QStringLiteral("sig"), QStringLiteral("session"), QStringLiteral("sessionid"), QStringLiteral("sid"),
        QStringLiteral("u"), QStringLiteral("p"),
    };
    return names;
}

// Shorter values would mask ordinary words and numbers; the patterns below still cover them
// where URLs carry them.
constexpr qsizetype kMinRememberedLength = 3;
constexpr qsizetype kMaxRemembered = 48;

struct Remembered {
    QStringList values;   // as given, oldest first
    QStringList variants; // every written form, longest first
};

QMutex &rememberedMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<const Remembered> &rememberedSlot()
{
    static std::shared_ptr<const Remembered> remembered = std::make_shared<Remembered>();
    return remembered;
}

std::shared_ptr<const Remembered> rememberedNow()
{
    QMutexLocker lock(&rememberedMutex());
    return rememberedSlot();
}

QString percentEncoded(const QString &value, const QByteArray &keep, bool lowerHex)
{
    QString text = QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
    if (lowerHex) {
        for (qsizetype i = 0; i + 2 < text.size(); ++i)
            if (text[i] == u'%') {
                text[i + 1] = text[i + 1].toLower();
                text[i + 2] = text[i + 2].toLower();
            }
    }
    return text;
}

// The forms a value takes in URLs and logs: raw, percent-encoded strictly or only where it
// would break the URL, with upper- or lower-case hex, and form-encoded (space as "+").
QStringList writtenForms(const QString &value)
{
    QStringList forms{value};
    for (const bool lower : {false, true}) {
        forms.append(percentEncoded(value, {}, lower));
        forms.append(percentEncoded(value, "!$'()*+,;:@[]~", lower));
        forms.append(percentEncoded(value, "!$&'()*+,;=:@[]~", lower));
        QString form = percentEncoded(value, " ", lower);
        form.replace(u' ', u'+');
        forms.append(form);
    }
    forms.removeDuplicates();
    forms.erase(std::remove_if(forms.begin(), forms.end(), [](const QString &f) { return f.size() < kMinRememberedLength; }),
                forms.end());
    return forms;
}

void remember(const QStringList &values)
{
    QMutexLocker lock(&rememberedMutex());
    auto next = std::make_shared<Remembered>(*rememberedSlot());
    bool changed = false;
    for (const QString &value : values) {
        if (value.size() < kMinRememberedLength || next->values.contains(value))
            continue;
        next->values.append(value);
        changed = true;
    }
    if (!changed)
        return;
    while (next->values.size() > kMaxRemembered)
        next->values.removeFirst();
    next->variants.clear();
    for (const QString &value : next->values)
        next->variants += writtenForms(value);
    next->variants.removeDuplicates();
    std::stable_sort(next->variants.begin(), next->variants.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    rememberedSlot() = std::move(next);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Masks `secret` where it stands as a whole: not inside a longer word ("pass" in "password").
void maskWhole(QString &text, const QString &secret)
{
    const bool wordStart = isWordChar(secret.front());
    const bool wordEnd = isWordChar(secret.back());
    qsizetype from = 0;
    while ((from = text.indexOf(secret, from)) >= 0) {
        const qsizetype end = from + secret.size();
        const bool cleanBefore = from == 0 || !wordStart || !isWordChar(text[from - 1]);
        const bool cleanAfter = end == text.size() || !wordEnd || !isWordChar(text[end]);
        if (cleanBefore && cleanAfter) {
            text.replace(from, secret.size(), QStringLiteral("***"));
            from += 3;
        } else {
            ++from;
        }
    }
}

} // namespace

QString redactUrl(const QString &text)
{
    // Up to the last "@" of the authority: a password may hold a raw "@".
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s]*@)"));
    static const QRegularExpression secretQuery(
        QStringLiteral(R"(([?&;](?:username|user|password|pass|passwd|pwd|token|access_token|refresh_token|auth|)"
                       R"(auth_token|api_key|apikey|key|secret|signature|sig|session|sessionid|sid)=)[^&#\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression streamPath(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/)[^/?#\s]+/[^/?#\s]+/)"));
    QString out = text;
    const std::shared_ptr<const Remembered> remembered = rememberedNow();
    for (const QString &secret : remembered->variants)
        if (out.contains(secret))
            maskWhole(out, secret);
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(secretQuery, QStringLiteral("\\1***"));
    out.replace(streamPath, QStringLiteral("\\1***/***/"));
    return out;
}

void rememberAccountCredentials(const QString &username, const QString &password)
{
    remember({username, password});
}

void rememberCredentialsOfUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return;
    QStringList values{parsed.userName(QUrl::FullyDecoded), parsed.password(QUrl::FullyDecoded)};
    const QUrlQuery query(parsed);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (secretQueryNames().contains(item.first, Qt::CaseInsensitive))
            values.append(item.second.trimmed());
    remember(values);
}

void forgetRememberedCredentials()
{
    QMutexLocker lock(&rememberedMutex());
    rememberedSlot() = std::make_shared<Remembered>();
}

} // namespace zelvani
