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

// Shorter values would mask ordinary words and numbers in free text; inside URLs every value is
// matched as a whole part (a path segment, a query or fragment value), whatever its length.
constexpr qsizetype kMinRememberedLength = 3;
constexpr qsizetype kMaxRemembered = 48;

struct Remembered {
    QStringList values;   // as given, oldest first
    QStringList variants; // every written form long enough to look for in free text, longest first
    int widestSpan = 1;   // path segments a value covers when its "/" stand raw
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
        if (value.isEmpty() || next->values.contains(value))
            continue;
        next->values.append(value);
        changed = true;
    }
    if (!changed)
        return;
    while (next->values.size() > kMaxRemembered)
        next->values.removeFirst();
    next->variants.clear();
    next->widestSpan = 1;
    for (const QString &value : next->values) {
        if (value.size() >= kMinRememberedLength)
            next->variants += writtenForms(value);
        next->widestSpan = std::max(next->widestSpan, int(value.count(u'/')) + 1);
    }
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


// A URL part as the texts it may stand for: percent-decoded up to three times over (double
// encoding happens), "+" read as a space or as itself at each step, bytes as UTF-8 or else Latin-1.
QStringList decodedForms(QStringView part)
{
    auto text = [](const QByteArray &bytes) {
        const QString utf8 = QString::fromUtf8(bytes);
        return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
    };
    QList<QByteArray> level{part.toUtf8()};
    QStringList forms{part.toString()};
    for (int round = 0; round < 3; ++round) {
        QList<QByteArray> next;
        for (const QByteArray &bytes : std::as_const(level)) {
            if (!bytes.contains('%') && !bytes.contains('+'))
                continue;
            QByteArray spaced = bytes;
            spaced.replace('+', ' ');
            for (const QByteArray &from : {bytes, spaced}) {
                const QByteArray decoded = QByteArray::fromPercentEncoding(from);
                if (!next.contains(decoded)) {
                    next.append(decoded);
                    forms.append(text(decoded));
                }
            }
        }
        if (next.isEmpty())
            break;
        level = std::move(next);
    }
    return forms;
}

bool isRemembered(QStringView part, const Remembered &remembered)
{
    if (part.isEmpty() || remembered.values.isEmpty() || part == u"***")
        return false;
    for (const QString &form : decodedForms(part))
        if (remembered.values.contains(form))
            return true;
    return false;
}

bool isSecretName(QStringView name)
{
    return secretQueryNames().contains(QUrl::fromPercentEncoding(name.toUtf8()), Qt::CaseInsensitive);
}

// "a=1&b=2" of a query or a fragment: values under a secret name or equal to a remembered value
// become "***", and so does a whole item that is one.
QString redactItems(QStringView items, const Remembered &remembered)
{
    QString out;
    qsizetype from = 0;
    while (from <= items.size()) {
        qsizetype end = from;
        while (end < items.size() && items[end] != u'&' && items[end] != u';')
            ++end;
        const QStringView item = items.sliced(from, end - from);
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) {
            out += isRemembered(item, remembered) ? QStringLiteral("***") : item.toString();
        } else {
            const QStringView value = item.sliced(eq + 1);
            out += item.first(eq + 1);
            out += !value.isEmpty() && (isSecretName(item.first(eq)) || isRemembered(value, remembered)) ? QStringLiteral("***")
                                                                                                        : value.toString();
        }
        if (end < items.size())
            out += items[end];
        from = end + 1;
    }
    return out;
}

// Path segments that are a remembered value, alone or (for values holding a raw "/") with the
// segments after them.
QString redactPath(QStringView path, const Remembered &remembered)
{
    QList<QStringView> segments;
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', from);
        segments.append(path.sliced(from, (slash < 0 ? path.size() : slash) - from));
        if (slash < 0)
            break;
        from = slash + 1;
    }
    // Each segment: -1, or the first segment of the value it belongs to.
    QList<qsizetype> valueStart(segments.size(), -1);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        for (int span = 1; span <= remembered.widestSpan && i + span <= segments.size(); ++span) {
            const qsizetype last = i + span - 1;
            const QStringView joined = path.sliced(segments[i].data() - path.data(),
                                                   segments[last].data() + segments[last].size() - segments[i].data());
            if (isRemembered(joined, remembered)) {
                for (qsizetype k = i; k <= last; ++k)
                    valueStart[k] = i;
                i = last;
                break;
            }
        }
    }
    QString out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (valueStart[i] >= 0 && valueStart[i] < i)
            continue; // one mask for a value that spans segments
        if (i > 0)
            out += u'/';
        out += valueStart[i] >= 0 ? QStringLiteral("***") : segments[i].toString();
    }
    return out;
}

// One URL: its user info, and every part that is a secret or a remembered value.
QString redactOneUrl(QStringView url, const Remembered &remembered)
{
    const qsizetype schemeEnd = url.indexOf(u"://") + 3;
    qsizetype authorityEnd = schemeEnd;
    while (authorityEnd < url.size() && url[authorityEnd] != u'/' && url[authorityEnd] != u'?' && url[authorityEnd] != u'#')
        ++authorityEnd;
    const QStringView authority = url.sliced(schemeEnd, authorityEnd - schemeEnd);
    QString out = url.first(schemeEnd).toString();
    const qsizetype at = authority.lastIndexOf(u'@');
    out += at >= 0 ? QStringLiteral("***") + authority.sliced(at).toString() : authority.toString();
    const QStringView rest = url.sliced(authorityEnd);
    const qsizetype hash = rest.indexOf(u'#');
    const QStringView beforeFragment = hash < 0 ? rest : rest.first(hash);
    const qsizetype question = beforeFragment.indexOf(u'?');
    out += redactPath(question < 0 ? beforeFragment : beforeFragment.first(question), remembered);
    if (question >= 0)
        out += u'?' + redactItems(beforeFragment.sliced(question + 1), remembered);
    if (hash >= 0)
        out += u'#' + redactItems(rest.sliced(hash + 1), remembered);
    return out;
}

// Path segments after a keyword of the usual account-in-the-path forms ("/playlist/USER/PASS/
// m3u_plus", "/xmltv/USER/PASS", "/live/USER/PASS/1.ts").
QStringList pathCredentials(const QUrl &url)
{
    static const QStringList keywords = {QStringLiteral("playlist"), QStringLiteral("get"),    QStringLiteral("xmltv"),
                                         QStringLiteral("epg"),      QStringLiteral("live"),   QStringLiteral("movie"),
                                         QStringLiteral("series"),   QStringLiteral("timeshift")};
    static const QRegularExpression fileName(QStringLiteral(R"(\.(?:m3u8?|ts|xml|gz|php|json|mp4|mkv|avi|txt)$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 2 < segments.size(); ++i) {
        if (!keywords.contains(segments[i], Qt::CaseInsensitive))
            continue;
        const QString user = QUrl::fromPercentEncoding(segments[i + 1].toUtf8());
        const QString pass = QUrl::fromPercentEncoding(segments[i + 2].toUtf8());
        if (user.contains(fileName) || pass.contains(fileName))
            continue;
        return {user, pass};
    }
    return {};
}
} // namespace

QString redactUrl(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>`]+)"));
    static const QRegularExpression secretQuery(
        QStringLiteral(R"(([?&;#](?:username|user|password|pass|passwd|pwd|token|access_token|refresh_token|auth|)"
                       R"(auth_token|api_key|apikey|key|secret|signature|sig|session|sessionid|sid)=)(?!\*\*\*)[^&#\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression streamPath(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/)[^/?#\s]+/[^/?#\s]+/)"));
    QString masked = text;
    const std::shared_ptr<const Remembered> remembered = rememberedNow();
    // Raw forms first, wherever they stand: a raw "@" or "/" in a password would mislead the
    // reading of the URL around it.
    for (const QString &secret : remembered->variants)
        if (masked.contains(secret))
            maskWhole(masked, secret);
    QString out;
    qsizetype done = 0;
    for (auto it = url.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QStringView found = QStringView(masked).sliced(match.capturedStart(), match.capturedLength());
        // Punctuation that closes the sentence around a URL is not part of it.
        qsizetype keep = found.size();
        while (keep > 0 && QStringView(u").,;:!?]}").contains(found[keep - 1]))
            --keep;
        out += QStringView(masked).sliced(done, match.capturedStart() - done);
        out += redactOneUrl(found.first(keep), *remembered);
        out += found.sliced(keep);
        done = match.capturedEnd();
    }
    out += QStringView(masked).sliced(done);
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
    // Query and fragment items under a secret name, and the account of an account-in-the-path URL.
    for (const QString &items : {parsed.query(QUrl::FullyEncoded), parsed.fragment(QUrl::FullyEncoded)}) {
        for (const auto &item : QUrlQuery(items).queryItems(QUrl::FullyDecoded))
            if (secretQueryNames().contains(item.first, Qt::CaseInsensitive))
                values.append(item.second.trimmed());
    }
    values += pathCredentials(parsed);
    remember(values);
}

void forgetRememberedCredentials()
{
    QMutexLocker lock(&rememberedMutex());
    rememberedSlot() = std::make_shared<Remembered>();
}

} // namespace zelvani
