#pragma once

// Catches the URLs the program hands to the system browser, for one scheme, while it lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace zelvani {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(const QString &scheme = QStringLiteral("https")) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }

private:
    QString m_scheme;
};

} // namespace zelvani
