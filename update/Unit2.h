#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QFile;
class QProgressBar;
class QTimer;

namespace tovirel {

class HttpsFetch;
class MainProgramQuit;
class MessageBoxes;

// The updater's one window. Two seconds after it is created it asks a
// running main program to quit, waits until it has ended, downloads the new main executable and its
// detached signature from the update server, checks the signature, swaps
// the executable in with a backup, starts it and closes. Any failure before
// the swap leaves the folder as it was, starts the main program that it
// closed again, shows the error and keeps the window open.
class TUpdater : public QWidget {
    Q_OBJECT
public:
    // folder holds the main executable and Config.ini (the updater's own
    // folder in production).
    TUpdater(QString folder, MessageBoxes &boxes, QWidget *parent = nullptr);
    ~TUpdater() override;

    QProgressBar *ProgressBar1;
    QTimer *Timer1;
    HttpsFetch *IdHTTP1;

    void Timer1Timer();
    void IdHTTP1WorkBegin(qint64 expected);
    void IdHTTP1Work(qint64 transferred);

signals:
    // The update has ended: succeeded is true once the main program has been
    // started, false after an error box.
    void updateEnded(bool succeeded);

private:
    enum class Stage { Idle, Signature, Executable };
    // Waits until the main program asked to end has ended, then starts the
    // update; a program that does not end stops the update unchanged.
    void waitForMainProgram();
    void startUpdate();
    void onFetchFinished();
    void onProgress(qint64 received, qint64 total);
    // Shows the error after starting the main program again.
    void failWith(const QString &text);
    bool startMainProgram();
    void startExecutableDownload();
    bool downloadMatchesSignature();
    void installAndStart();

    QString m_folder;
    MessageBoxes &m_boxes;
    Stage m_stage = Stage::Idle;
    bool m_workBegun = false;
    QByteArray m_signature;
    QByteArray m_publicKey;
    QString m_caFile;
    QUrl m_address;
    int m_maxBytes = 0;
    int m_timeoutMs = 0;
    std::unique_ptr<QFile> m_download; // <exe>.up while the executable comes in
    std::unique_ptr<MainProgramQuit> m_quit;
    QElapsedTimer m_quitWait;
    // Since the main program ended: bounds the downloads.
    QElapsedTimer m_withoutProgram;
    // What is left of that bound, at most limitMs (0: no limit of its own).
    int remainingMs(int limitMs) const;
};

} // namespace tovirel
