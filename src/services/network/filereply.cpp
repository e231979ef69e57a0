#include "services/network/filereply.h"

#include "services/pathchecks.h"

#include <QTimer>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

class LocalFileReply final : public QNetworkReply
{
public:
    LocalFileReply(const QNetworkRequest& request, const QString& failure, QObject* parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::PutOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this, failure] {
            if (failure.isEmpty())
                end();
            else
                end(ContentAccessDenied, failure);
        });
    }

    void abort() override { end(OperationCanceledError, QStringLiteral("Operation canceled")); }
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

private:
    // The first end counts: an abort before the written outcome is told replaces it.
    void end(NetworkError code = NoError, const QString& message = {})
    {
        if (isFinished())
            return;
        if (code != NoError) {
            setError(code, message);
            emit errorOccurred(code);
        }
        setFinished(true);
        emit finished();
    }
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    for (qint64 left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

QNetworkReply* putLocalFile(const qmr::gate::Place& place, const QByteArray& body, const QNetworkRequest& request,
                            QObject* parent)
{
    errno = 0;
    QString failure;
    if (!place.isValid() || !place.replace([&body](int fd) { return writeAll(fd, body); })) {
        const int error = place.isValid() ? errno : place.systemError();
        failure = QStringLiteral("Error opening %1: %2")
                      .arg(request.url().toString(), QString::fromLocal8Bit(std::strerror(error ? error : EIO)));
        logUnwritten(QStringLiteral("a PUT"), request.url().toLocalFile(), error);
    }
    return new LocalFileReply(request, failure, parent);
}
