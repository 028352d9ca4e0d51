#pragma once

// Keeping account secrets out of every text that is logged or shown: URLs inside a text lose
// their user info, credential and token query values and the user/password segments of Xtream
// stream paths; and the account's own user name and password, once remembered, are masked
// wherever they stand, raw or percent-encoded.

#include <QString>
#include <QStringList>

namespace zelvani {

// The text with secrets replaced by "***".
QString redactUrl(const QString &text);

// The credentials of the configured source: an Xtream account's user name and password, or a
// playlist URL's user info and credential-like query values. Kept for the process (the last few
// sources), for every thread.
void rememberAccountCredentials(const QString &username, const QString &password);
void rememberCredentialsOfUrl(const QString &url);
// Tests start from none.
void forgetRememberedCredentials();

} // namespace zelvani
