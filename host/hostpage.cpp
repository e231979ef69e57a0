#include "hostpage.h"

#include "dorodaz/logger.h"
#include "dorodaz/script/codec.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

#include <cstdio>

namespace dorodaz::host {

namespace {

void writeLine(std::FILE* stream, const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

KHostPage::KHostPage(QWebEngineProfile* profile, KScriptCore& core, const BridgeConfig& bridge,
                     const KOriginGuard& guard, const PageInfo& info, bool headless, QObject* parent)
    : QWebEnginePage(profile, parent), m_bridge(bridge), m_closeMarker(closeMarker(bridge)), m_guard(guard),
      m_headless(headless),
      m_realms(
          core, info, [this](const QString& token, const QByteArray& message) { queueDelivery(token, message); },
          [this] { m_flush.start(); }),
      m_channel(
          core, bridge.marker, guard, m_realms,
          [this] {
              m_realms.markLoad(KScriptPage::Timing::DocumentReady);
              emit documentOpened();
          },
          [this] { return !m_guard.leavesOrigin(url()); })
{
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &KHostPage::flushDeliveries);

    QWebEngineScript script;
    script.setName(QStringLiteral("ZuvEvazedazo"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(bridgeScript(bridge));
    scripts().insert(script);
    setUrlRequestInterceptor(&m_leaving);
    QWebEngineScript closing;
    closing.setName(QStringLiteral("ZuvEvazedazo close"));
    closing.setInjectionPoint(QWebEngineScript::DocumentCreation);
    closing.setWorldId(QWebEngineScript::MainWorld);
    closing.setSourceCode(closeScript(bridge));
    scripts().insert(closing);

    // A document of the allowed origin announces itself; one of another origin does not, so
    // the earlier realms close here.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (m_guard.leavesOrigin(url))
            m_realms.retireAll();
    });
    // A page that closes or crashes gives up what it held; later answers to it are dropped.
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] { m_realms.closeAll(); });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { m_realms.closeAll(); });
    // What the pages' profiles report: their load and the process that runs them.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_realms.markLoad(KScriptPage::Timing::LoadStarted); });
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        m_realms.markLoad(KScriptPage::Timing::LoadFinished);
        m_realms.closeRetired();
    });
    connect(this, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) { m_realms.setProcessId(pid); });
}

void KHostPage::queueDelivery(const QString& token, const QByteArray& message)
{
    m_deliveries += m_deliveries.isEmpty() ? QLatin1Char('[') : QLatin1Char(',');
    m_deliveries += deliveryScript(m_bridge, token, message);
    m_deliveryTokens.append(token);
}

void KHostPage::flushDeliveries()
{
    // The engine's cost is mostly per script it runs, so what the realms posted during a turn of
    // the event loop goes at its end, a message a realm, as one script. An answer the page gets
    // meanwhile carries those items anyway. In the main frame's world, where the bridge finds the
    // realms.
    m_realms.postUnsent();
    if (m_deliveries.isEmpty())
        return;
    m_deliveries += QLatin1Char(']');
    // A realm whose frame is no longer there (removed, or gone to another document) never runs what
    // is sent to it, nor tells that it did: its page closes, so that nothing piles up for it. No
    // answer (a document without the bridge, or the page going) tells nothing.
    runJavaScript(std::exchange(m_deliveries, {}),
                  [this, tokens = std::exchange(m_deliveryTokens, {})](const QVariant& found) {
                      const QVariantList each = found.toList();
                      for (qsizetype i = 0; i < each.size() && i < tokens.size(); ++i)
                          if (each[int(i)].type() == QVariant::Bool && !each[int(i)].toBool())
                              m_realms.close(tokens[int(i)]);
                  });
}

void KHostPage::LeavingCalls::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (url.host() != QLatin1String(kLeavingHost))
        return;
    info.block(true);
    // The path names the view's delivery, which a page of another view cannot know, and the realm.
    const QStringList path = url.path().split(QLatin1Char('/'));
    if (path.size() != 3 || path[1] != m_page.m_bridge.delivery)
        return;
    // As any request of that realm, with the origin the browser names for the caller.
    m_page.m_channel.answer(info.initiator(), QStringLiteral("call %1 %2").arg(path[2], url.query(QUrl::FullyDecoded)));
}

bool KHostPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                 QString* result)
{
    if (msg == m_closeMarker) {
        // As the browser's own close request, after the call: whoever answers it may delete the page.
        QMetaObject::invokeMethod(this, &QWebEnginePage::windowCloseRequested, Qt::QueuedConnection);
        result->clear();
        return true;
    }
    if (m_channel.isBridgeMessage(msg)) {
        const std::optional<QByteArray> answer = m_channel.answer(securityOrigin, defaultValue);
        if (answer)
            *result = codec::fromAscii(*answer);
        return answer.has_value();
    }
    if (m_headless)
        return false;
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void KHostPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    // Headless, nobody could dismiss the dialog.
    if (m_headless)
        writeLine(stderr, QStringLiteral("alert: %1").arg(msg));
    else
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool KHostPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    return !m_headless && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

void KHostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                         const QString& sourceID)
{
    // The browser's notice of a bridge prompt it blocked while the page left: the call went the
    // leaving way, and the marker is the bridge's own.
    if (message.contains(m_bridge.marker))
        return;
    if (level == InfoMessageLevel) {
        writeLine(stdout, message);
        return;
    }
    const bool error = level == ErrorMessageLevel;
    writeLine(stderr, QStringLiteral("%1:%2: %3: %4")
                          .arg(sourceID, QString::number(lineNumber),
                               error ? QStringLiteral("error") : QStringLiteral("warning"), message));
    if (error && message.startsWith(QLatin1String("Uncaught"))) {
        KxLoggerLite::write(KxLoggerLite::Level::Error, QStringLiteral("page"), message);
        emit scriptFailed(message);
    }
}

} // namespace dorodaz::host
