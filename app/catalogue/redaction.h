#pragma once

// Keeping account secrets out of every text that is logged or shown: URLs inside a text lose
// their user info, credential and token values of queries and fragments and the user/password
// segments of Xtream stream paths; and the account's own user name and password, once
// remembered, are masked wherever a URL carries them (a path segment, a query or fragment value,
// the user info), however they are written there (raw, percent-encoded in any case, partly or
// twice, form-encoded), and raw anywhere else in the text.

#include <QString>
#include <QStringList>

namespace zelvani {

// The text with secrets replaced by "***".
QString redactUrl(const QString &text);

// The credentials of the configured source: an Xtream account's user name and password, or a
// playlist or guide URL's user info, credential-like query and fragment values and the account
// of the usual account-in-the-path forms ("/playlist/USER/PASS/m3u_plus"). Kept for the process
// (the last few sources), for every thread.
void rememberAccountCredentials(const QString &username, const QString &password);
void rememberCredentialsOfUrl(const QString &url);
// Tests start from none.
void forgetRememberedCredentials();

} // namespace zelvani
