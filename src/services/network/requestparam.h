#pragma once
// The options of one HTTP request as a page gives them, the request-id counter, and the byte
// encodings of bodies.

#include "qmr/pathgate.h"
#include "values/kjsvariant.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

struct HttpRequestParam
{
    QString type; // the method, upper-cased
    QString url;
    QUrl address;              // the url read tolerantly, once
    QByteArray data;           // the body as given, before decoding
    QString customVerb;        // the verb of a "CUSTOM" request
    QString dataEncoding;      // "Hex", "Base64" or anything else (the bytes as they are)
    QString responseEncoding;  // the same, for the answer's body
    std::int32_t timeout = -1; // milliseconds; 0 or less means the default
    std::int32_t id = -1;      // 0 or less asks for a new one
    bool enableStreaming = false;
    QMap<QString, QString> cookie;
    QMap<QString, QString> header;
    // How many the page gave; past kMostHeaders or kMostCookies the map is left empty, since the
    // request is refused by the count alone.
    std::uint32_t cookieCount = 0;
    std::uint32_t headerCount = 0;
    // For a local address: the place judged for a body (invalid when the system failed to reach
    // it), or the file read, held while the request runs; `address` then names the file read.
    std::shared_ptr<const qmr::gate::Place> fileTarget;
    std::shared_ptr<const qmr::gate::Opened> fileSource;
};

// Headers and cookies a request may carry. Servers take far fewer (a hundred fields, or a few
// KiB of them), and Qt's work for each grows with those set before it, so that tens of thousands
// would hold the GUI thread for seconds.
constexpr std::uint32_t kMostHeaders = 1000;
constexpr std::uint32_t kMostCookies = 1000;

HttpRequestParam parseHttpRequestParam(IJSONValue* options);
// Every key of an object, its value read as text; empty for a value that is no object, and for an
// object of more than `most` keys, whose count alone is read into `count`.
QMap<QString, QString> variantToStringMap(const KJSVariant& value, std::uint32_t most, std::uint32_t& count);
// Whether nothing in the options can change the request beyond what they name, or stop the host:
// no line break in a header, a cookie or the custom verb; a local address read only from a
// regular file or a folder; and a body sent to a local file only at a legal path. The place or
// file is held in `params`, and for a read `address` turned to name exactly the file.
bool isSafeRequest(HttpRequestParam& params);

// Whether a method sends the options' body: "POST", "PUT" and "CUSTOM".
bool sendsBody(const QString& type);

// The process's request-id counter: the next value, never 0 or less.
std::int32_t nextRequestId();

// Decodes `bytes` from `from` and encodes them to `to`, each "Hex", "Base64" (without regard to
// case) or anything else, which keeps the bytes.
QByteArray transcodeBytes(const QByteArray& bytes, const QString& from, const QString& to);
