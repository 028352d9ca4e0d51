#pragma once

// The settings dialog: facts about the library, its source, the guide and the installed version
// (taken when the dialog opens), the provider account of an Xtream source, and the three
// playback switches, which write through the home shell (its state first, then the store).

#include "librarymodel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class HomeShellState;

struct InfoRow {
    QString label;
    QString value;
    bool emphasised = false;

    friend bool operator==(const InfoRow &, const InfoRow &) = default;
};

// "Unlimited" without an expiry; else the local date as "5 Mar 2027".
QString formatExpiryDate(const AccountInfo &account);

// The rows above the switches, in order.
QList<InfoRow> settingsInfoRows(const PlaylistLibrary &library, qsizetype guideProgrammes, bool guideSyncing,
                                const QString &appVersion, int appBuild);

class SettingsDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home shell when the dialog opens")

public:
    explicit SettingsDialogState(HomeShellState *shell, QObject *parent = nullptr);

    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    QString title() const { return m_title; }
    // Maps with "label", "value" and "emphasised".
    Q_PROPERTY(QVariantList rows READ rows CONSTANT FINAL)
    QVariantList rows() const { return m_rows; }

    Q_PROPERTY(bool preferHls READ preferHls WRITE setPreferHls NOTIFY switchesChanged FINAL)
    bool preferHls() const;
    void setPreferHls(bool prefer);
    Q_PROPERTY(bool hideOffline READ hideOffline WRITE setHideOffline NOTIFY switchesChanged FINAL)
    bool hideOffline() const;
    void setHideOffline(bool hide);
    Q_PROPERTY(bool hideAdult READ hideAdult WRITE setHideAdult NOTIFY switchesChanged FINAL)
    bool hideAdult() const;
    void setHideAdult(bool hide);

    // The actions run after the dialog has closed.
    Q_INVOKABLE void checkUpdates();
    Q_INVOKABLE void reloadPlaylist();
    Q_INVOKABLE void dialogClosed();

Q_SIGNALS:
    void switchesChanged();
    void closed();

private:
    QPointer<HomeShellState> m_shell;
    QString m_title;
    QVariantList m_rows;
    bool m_closed = false;
};

} // namespace zelvani
