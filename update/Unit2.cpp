#include "Unit2.h"

#include "QuitWindow.h"
#include "UpdateSwap.h"
#include "net/Ed25519.h"
#include "net/HttpsFetch.h"
#include "net/UpdateSettings.h"
#include "ui/Look.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>

namespace tovirel {

namespace {

// A signature line is some 90 bytes; anything much longer is not one.
constexpr qint64 kMaxSignatureBytes = 4096;
constexpr int kSignatureTimeoutMs = 10000;
constexpr int kIdleTimeoutMs = 15000;
// From the moment the main program has ended until it runs again: the
// signature and the executable must arrive within this, or the old program
// is started again (and the next attempt comes with the next day's start).
// A slow or stalled update server so never keeps the pharmacy without its
// program for more than a minute.
constexpr int kMaxWithoutProgramMs = 50000;
// How long the main program may take to end after it was asked to (it saves
// nothing on the way out: a few seconds at most), and how often to look.
constexpr int kQuitWaitMs = 30000;
constexpr int kQuitPollMs = 100;

} // namespace

TUpdater::TUpdater(QString folder, MessageBoxes &boxes, QWidget *parent)
    : QWidget(parent), ProgressBar1(new QProgressBar(this)), Timer1(new QTimer(this)),
      IdHTTP1(new HttpsFetch(this)), m_folder(std::move(folder)), m_boxes(boxes) {
    setWindowTitle(QStringLiteral("Updater"));
    // The program's own icon on the window and its taskbar button; the
    // application object of update is Qt's plain one, which gives none.
    setWindowIcon(programIcon());
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(378, 75);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 16, 353, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TUpdater::Timer1Timer);
    Timer1->start();

    connect(IdHTTP1, &HttpsFetch::progress, this, &TUpdater::onProgress);
    connect(IdHTTP1, &HttpsFetch::finished, this, &TUpdater::onFetchFinished);
}

TUpdater::~TUpdater() = default;

void TUpdater::IdHTTP1WorkBegin(qint64 expected) {
    ProgressBar1->setValue(0);
    // An unknown length (or one beyond the bar's range) shows a busy bar.
    ProgressBar1->setRange(0, expected > 0 && expected <= INT_MAX ? int(expected) : 0);
}

void TUpdater::IdHTTP1Work(qint64 transferred) {
    if (ProgressBar1->maximum() > 0)
        ProgressBar1->setValue(int(qMin<qint64>(transferred, ProgressBar1->maximum())));
}

void TUpdater::onProgress(qint64 received, qint64 total) {
    if (m_stage != Stage::Executable)
        return;
    if (!m_workBegun || (total > 0 && ProgressBar1->maximum() != total)) {
        m_workBegun = true;
        IdHTTP1WorkBegin(total);
    }
    IdHTTP1Work(received);
}

void TUpdater::Timer1Timer() {
    Timer1->stop();
    m_quit = std::make_unique<MainProgramQuit>();
    m_quit->request(QDir(m_folder).filePath(kMainExecutableName), QStringLiteral("Tovirel"));
    m_quitWait.start();
    waitForMainProgram();
}

void TUpdater::waitForMainProgram() {
    if (!m_quit->ended()) {
        if (m_quitWait.elapsed() < kQuitWaitMs) {
            QTimer::singleShot(kQuitPollMs, this, &TUpdater::waitForMainProgram);
            return;
        }
        // Still running: it would keep the single-instance lock, and a new
        // program started now would end at once. Nothing is changed.
        m_quit.reset();
        m_boxes.error(this, QStringLiteral("Программа Tovirel не закрылась за %1 с; обновление не "
                                           "установлено. Закройте её и запустите обновление снова.")
                                .arg(kQuitWaitMs / 1000));
        emit updateEnded(false);
        return;
    }
    m_quit.reset();
    m_withoutProgram.start();
    startUpdate();
}

int TUpdater::remainingMs(int limitMs) const {
    const qint64 left = kMaxWithoutProgramMs - m_withoutProgram.elapsed();
    const qint64 limit = limitMs > 0 ? qMin(limitMs, kMaxWithoutProgramMs) : kMaxWithoutProgramMs;
    return int(qBound(qint64(1), left, limit));
}

void TUpdater::startUpdate() {
    const UpdateSettings settings =
        UpdateSettings::read(QDir(m_folder).filePath(QStringLiteral("Config.ini")));
    const std::optional<QByteArray> key = decodePublicKey(settings.publicKey);
    if (!key) {
        failWith(
            QStringLiteral("Не задан ключ проверки обновлений ([Update] publicKey в Config.ini): "
                           "загрузку нельзя проверить, поэтому ничего не установлено."));
        return;
    }
    const QUrl address = settings.address(kExecutablePath);
    if (!address.isValid()) {
        failWith(QStringLiteral("Не задан сервер обновлений ([Update] server в Config.ini)."));
        return;
    }
    m_publicKey = *key;
    m_caFile = settings.caFile;
    m_address = address;
    m_maxBytes = settings.maxDownloadBytes;
    m_timeoutMs = settings.downloadTimeoutMs;

    // The signature first: without it the download would be thrown away.
    m_stage = Stage::Signature;
    FetchOptions options;
    options.caFile = m_caFile;
    options.timeoutMs = remainingMs(kSignatureTimeoutMs);
    options.maxBytes = kMaxSignatureBytes;
    IdHTTP1->start(QUrl(address.toString() + kSignatureSuffix), options);
}

void TUpdater::onFetchFinished() {
    const FetchResult &result = IdHTTP1->result();
    if (m_stage == Stage::Signature) {
        if (!result.ok) {
            failWith(
                QStringLiteral("Не удалось загрузить подпись обновления.\n%1").arg(result.error));
            return;
        }
        const std::optional<QByteArray> signature = decodeSignatureLine(result.body);
        if (!signature) {
            failWith(QStringLiteral("Файл подписи обновления имеет неверный вид."));
            return;
        }
        m_signature = *signature;
        startExecutableDownload();
        return;
    }
    if (m_stage != Stage::Executable)
        return;
    UpdateSwap swap(m_folder, kMainExecutableName);
    const bool written = m_download->flush();
    const QString writeError = m_download->errorString();
    m_download->close();
    if (!result.ok || !written) {
        swap.discardDownload();
        failWith(result.ok ? QStringLiteral("Не удаётся записать %1: %2")
                                 .arg(QDir::toNativeSeparators(swap.downloadPath()), writeError)
                           : result.error);
        return;
    }
    if (!downloadMatchesSignature()) {
        swap.discardDownload();
        failWith(
            QStringLiteral("Загруженная программа не совпадает со своей подписью; она удалена, "
                           "ничего не изменено."));
        return;
    }
    installAndStart();
}

void TUpdater::startExecutableDownload() {
    UpdateSwap swap(m_folder, kMainExecutableName);
    m_download = std::make_unique<QFile>();
    QString error;
    if (!swap.openDownload(m_download.get(), &error)) {
        failWith(error);
        return;
    }
    m_stage = Stage::Executable;
    m_workBegun = false;
    FetchOptions options;
    options.caFile = m_caFile;
    options.idleTimeoutMs = kIdleTimeoutMs;
    options.timeoutMs = remainingMs(m_timeoutMs);
    options.maxBytes = m_maxBytes;
    // Straight to disk: however large the release, the updater's memory
    // stays small.
    options.sink = m_download.get();
    IdHTTP1->start(m_address, options);
}

bool TUpdater::downloadMatchesSignature() {
    QFile file(m_download->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return verifyEd25519(QByteArray(), m_signature, m_publicKey);
    // Mapped rather than read, so that the check needs no copy of the file.
    uchar *mapped = file.map(0, size);
    if (!mapped)
        return false;
    const bool ok = verifyEd25519(
        QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size)),
        m_signature, m_publicKey);
    file.unmap(mapped);
    return ok;
}

void TUpdater::installAndStart() {
    UpdateSwap swap(m_folder, kMainExecutableName);
    QString error;
    if (!swap.makeDownloadExecutable(&error)) {
        failWith(error);
        return;
    }
    const UpdateSwap::Outcome outcome = swap.swap();
    if (!executableRemains(outcome)) {
        failWith(QStringLiteral("Новую программу не удалось поставить на место %1, а прежнюю не "
                                "удалось восстановить из %2.")
                     .arg(QDir::toNativeSeparators(swap.executablePath()),
                          QDir::toNativeSeparators(swap.backupPath())));
        return;
    }
    m_stage = Stage::Idle;
    if (outcome == UpdateSwap::Outcome::KeptOld || outcome == UpdateSwap::Outcome::Restored) {
        // The old version is still in place and would hand over to the
        // updater again at once, for as long as the cause lasts: the box
        // comes first, and the old program runs again once it is read.
        m_boxes.error(this, QStringLiteral("Новую версию не удалось поставить на место %1 (файл "
                                           "занят или защищён от записи); работает прежняя "
                                           "версия.")
                                .arg(QDir::toNativeSeparators(swap.executablePath())));
        startMainProgram();
        emit updateEnded(false);
        return;
    }
    if (!startMainProgram()) {
        m_boxes.error(this, QStringLiteral("Новая версия установлена, но не запускается: %1")
                                .arg(QDir::toNativeSeparators(swap.executablePath())));
        emit updateEnded(false);
        return;
    }
    close();
    emit updateEnded(true);
}

void TUpdater::failWith(const QString &text) {
    m_stage = Stage::Idle;
    m_signature.clear();
    m_download.reset();
    // The pharmacy is never left without its program: whatever went wrong,
    // the one that was closed for the update runs again, before the box
    // waits for someone to read it.
    const bool restarted = startMainProgram();
    m_boxes.error(this, restarted ? text + QStringLiteral("\n\nПрежняя программа запущена снова.")
                                  : text);
    emit updateEnded(false);
}

bool TUpdater::startMainProgram() {
    const QString path = QDir(m_folder).filePath(kMainExecutableName);
    return QFileInfo(path).isFile() && QProcess::startDetached(path, {}, m_folder);
}

} // namespace tovirel
