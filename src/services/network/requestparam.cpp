#include "services/network/requestparam.h"

#include "services/kdcsdk.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <limits>

namespace {

const QString kHex = QStringLiteral("Hex");
const QString kBase64 = QStringLiteral("Base64");

// A body taken from a file: regular files only, since a device or a pipe can block or never end.
QByteArray readBodyFile(const QString& path)
{
    const qmr::gate::Opened source(qmr::gate::openToRead(path));
    QFile file;
    if (!source.isValid() || !file.open(source.fd(), QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A line break would start another header, and a NUL would end this one early.
bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || holdsNul(text);
}

bool hasLineBreak(const QMap<QString, QString>& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (hasLineBreak(it.key()) || hasLineBreak(it.value()))
            return true;
    }
    return false;
}

// The address read tolerantly from its text. Pages send many requests to one address, so the
// last text read and its address are kept, each thread its own.
QUrl addressOf(const QString& text)
{
    thread_local QString lastText;
    thread_local QUrl lastAddress;
    if (text != lastText) {
        lastAddress = QUrl(text, QUrl::TolerantMode);
        lastText = text;
    }
    return lastAddress;
}

} // namespace

HttpRequestParam parseHttpRequestParam(IJSONValue* options)
{
    HttpRequestParam params;
    params.url = options->getString(QStringLiteral("url"), QString());
    if (params.url.isEmpty())
        return params;
    params.address = addressOf(params.url);
    // Options that hold the address alone, as a plain GET's do, name nothing else.
    if (options->count() == 1) {
        params.type = QStringLiteral("GET");
        params.timeout = 0;
        return params;
    }
    params.type = options->getString(QStringLiteral("type"), QStringLiteral("GET")).toUpper();
    params.customVerb = options->getString(QStringLiteral("customVerb"), QString());
    params.timeout = options->getInt(QStringLiteral("timeout"), 0);
    params.id = options->getInt(QStringLiteral("id"), -1);
    params.enableStreaming = options->getBool(QStringLiteral("enableStreaming"), false);
    params.dataEncoding = options->getString(QStringLiteral("dataEncoding"), QString());
    params.responseEncoding = options->getString(QStringLiteral("responseEncoding"), QString());
    if (options->contains(QStringLiteral("data")))
        params.data = options->getString(QStringLiteral("data"), QString()).toUtf8();
    else if (options->contains(QStringLiteral("file")))
        params.data = readBodyFile(pagePath(options->getString(QStringLiteral("file"), QString())));
    KJSVariant value;
    options->getValue(QStringLiteral("cookie"), value);
    params.cookie = variantToStringMap(value, kMostCookies, params.cookieCount);
    value.clear();
    options->getValue(QStringLiteral("header"), value);
    params.header = variantToStringMap(value, kMostHeaders, params.headerCount);
    return params;
}

QMap<QString, QString> variantToStringMap(const KJSVariant& value, std::uint32_t most, std::uint32_t& count)
{
    count = 0;
    if (value.isNullOrEmpty())
        return {}; // most requests name no cookie and no header
    KJSVariant copy(value);
    const auto object = ComPtr<IJSONValue>::query(variantToObject(copy), IID_IJSONValue);
    if (!object)
        return {};
    count = object->count();
    if (count > most)
        return {};
    const QHash<QString, QString> entries = variantToStringHash(copy);
    QMap<QString, QString> map;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool isSafeRequest(HttpRequestParam& params)
{
    if (hasLineBreak(params.header) || hasLineBreak(params.cookie) || hasLineBreak(params.customVerb))
        return false;
    const QUrl& url = params.address;
    if (!url.isLocalFile())
        return true;
    const QString local = pagePath(url.toLocalFile());
    if (sendsBody(params.type)) {
        // Written by the host itself when the request is sent (see putLocalFile). A place the
        // system could not walk to is no bad argument: its write fails, and the answer says so.
        auto target = std::make_shared<qmr::gate::Place>();
        if (reachLegalPath(local, *target) ? !isOrdinaryPlace(*target) : !target->systemError())
            return false;
        params.fileTarget = std::move(target);
        return true;
    }
    // Opening a pipe blocks until its other end appears; only files and folders are read.
    const QFileInfo source(local);
    if (!source.exists() || source.isDir())
        return true;
    auto file = std::make_shared<qmr::gate::Opened>(qmr::gate::openToRead(local));
    if (!file->isValid())
        return false;
    params.address = QUrl::fromLocalFile(file->name());
    params.fileSource = std::move(file);
    return true;
}

bool sendsBody(const QString& type)
{
    return type == QLatin1String("POST") || type == QLatin1String("PUT") || type == QLatin1String("CUSTOM");
}

std::int32_t nextRequestId()
{
    static std::int32_t counter = 0;
    counter = counter == std::numeric_limits<std::int32_t>::max() ? 1 : counter + 1;
    return counter;
}

QByteArray transcodeBytes(const QByteArray& bytes, const QString& from, const QString& to)
{
    if (bytes.isEmpty())
        return bytes;
    QByteArray decoded = bytes;
    if (from.compare(kHex, Qt::CaseInsensitive) == 0)
        decoded = QByteArray::fromHex(bytes);
    else if (from.compare(kBase64, Qt::CaseInsensitive) == 0)
        decoded = QByteArray::fromBase64(bytes);
    if (to.compare(kHex, Qt::CaseInsensitive) == 0)
        return decoded.toHex();
    if (to.compare(kBase64, Qt::CaseInsensitive) == 0)
        return decoded.toBase64();
    return decoded;
}
