#pragma once

// The update dialog's state: the offer, then an update run (download with progress and cancel,
// checksum, installer) with its progress, notice and error, and the program's exit once the
// installer runs. QML lays it out; nothing here needs a window.

#include "updatecheck.h"
#include "updatecontext.h"
#include "updatedownload.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

// bytes / 1048576 with one decimal and " MB" ("12.3 MB"); "0 MB" for 0 or less.
QString formatMegabytes(qint64 bytes);
// received / total clamped to 0..1; none when the total is below 1.
std::optional<double> downloadProgressFraction(const UpdateProgress &progress);

class UpdateDialogState : public QObject
{
    Q_OBJECT

public:
    UpdateDialogState(UpdateCheckResult result, UpdateContext context, std::function<void()> onLater,
                      std::function<void()> beforeExit, QObject *parent = nullptr);
    ~UpdateDialogState() override;

    const UpdateCheckResult &result() const { return m_result; }

    Q_PROPERTY(QString installedVersion READ installedVersion CONSTANT FINAL)
    QString installedVersion() const { return m_result.installedVersion; }
    Q_PROPERTY(QString offeredVersion READ offeredVersion CONSTANT FINAL)
    QString offeredVersion() const { return m_result.offeredVersion; }
    Q_PROPERTY(QString notes READ notes CONSTANT FINAL)
    QString notes() const { return m_result.notes; }
    Q_PROPERTY(bool force READ force CONSTANT FINAL)
    bool force() const { return m_result.force; }
    // The package size for the badge; "" when the manifest gives none.
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT FINAL)
    QString sizeText() const;

    Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
    bool busy() const { return m_busy; }
    bool cancelRequested() const { return m_cancelRequested; }
    const std::optional<UpdateProgress> &progress() const { return m_progress; }
    // The bar and its row show while busy with a report.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed FINAL)
    bool showsProgress() const { return m_busy && m_progress.has_value(); }
    Q_PROPERTY(QString stageText READ stageText NOTIFY changed FINAL)
    QString stageText() const;
    // 0..1 while downloading with a known total; -1 for a bar that moves without a value.
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed FINAL)
    double progressFraction() const;
    // "3.0 MB / 12.0 MB" while downloading with a known total, else "".
    Q_PROPERTY(QString progressAmount READ progressAmount NOTIFY changed FINAL)
    QString progressAmount() const;
    Q_PROPERTY(QString info READ info NOTIFY changed FINAL)
    QString info() const { return m_info.value_or(QString()); }
    Q_PROPERTY(QString error READ error NOTIFY changed FINAL)
    QString error() const { return m_error.value_or(QString()); }
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed FINAL)
    QString primaryLabel() const { return m_downloadedFile ? QStringLiteral("Install Update") : QStringLiteral("Update Now"); }
    // Back, Escape and a tap outside close the dialog only then; "Later" shows only then too.
    Q_PROPERTY(bool canClose READ canClose NOTIFY changed FINAL)
    bool canClose() const { return !m_busy && !m_result.force; }

    // The primary button: download (unless a verified file is at hand), verify, install, exit.
    Q_INVOKABLE void downloadAndInstall();
    // Stops the download at once; no effect while verifying or installing.
    Q_INVOKABLE void cancel();
    // Stores the offered build as skipped, then asks to be closed.
    Q_INVOKABLE void later();
    // The dialog has closed (by any way).
    Q_INVOKABLE void dialogClosed();

Q_SIGNALS:
    void changed();
    void closeRequested();
    void closed();

private:
    void install(const QString &file);
    void fail(std::exception_ptr error);

    UpdateCheckResult m_result;
    UpdateContext m_context;
    std::function<void()> m_onLater;
    std::function<void()> m_beforeExit;
    bool m_busy = false;
    bool m_cancelRequested = false;
    std::shared_ptr<std::atomic<bool>> m_cancelFlag;
    bool m_closed = false;
    std::optional<UpdateProgress> m_progress;
    std::optional<QString> m_info;
    std::optional<QString> m_error;
    std::optional<QString> m_downloadedFile;
};

} // namespace zelvani
