#include "hostpage.h"

#include "dorodaz/logger.h"
#include "dorodaz/script/codec.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

#include <cstdio>

namespace dorodaz::host {

namespace {

// The views alive, for the profile's interceptor to find a realm's.
std::vector<KHostPage*>& livePages()
{
    static std::vector<KHostPage*> pages;
    return pages;
}

void writeLine(std::FILE* stream, const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

KHostPage::KHostPage(QWebEngineProfile* profile, KScriptCore& core, const BridgeConfig& bridge,
                     const KOriginGuard& guard, const PageInfo& info, bool headless, QObject* parent)
    : QWebEnginePage(profile, parent), m_bridgeMarker(bridge.marker), m_guard(guard), m_headless(headless),
      m_realms(core, info, [this] { m_wake.start(); }), m_channel(
                                                            core, bridge, guard, m_realms,
                                                            [this] {
                                                                m_realms.markLoad(KScriptPage::Timing::DocumentReady);
                                                                emit documentOpened();
                                                            },
                                                            [this] { return !m_guard.leavesOrigin(url()); })
{
    m_wake.setSingleShot(true);
    m_wake.setInterval(0);
    connect(&m_wake, &QTimer::timeout, this, &KHostPage::wakeRealms);
    m_heldWait.setSingleShot(true);
    connect(&m_heldWait, &QTimer::timeout, this, &KHostPage::runHeldCalls);

    QWebEngineScript script;
    script.setName(QStringLiteral("ZuvEvazedazo"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(bridgeScript());
    scripts().insert(script);
    // One interceptor for every view of the profile, which goes with it.
    if (!profile->findChild<LeavingCalls*>(QString(), Qt::FindDirectChildrenOnly))
        profile->setUrlRequestInterceptor(new LeavingCalls(profile));
    livePages().push_back(this);
    QWebEngineScript closing;
    closing.setName(QStringLiteral("ZuvEvazedazo close"));
    closing.setInjectionPoint(QWebEngineScript::DocumentCreation);
    closing.setWorldId(QWebEngineScript::MainWorld);
    closing.setSourceCode(closeScript());
    scripts().insert(closing);

    // A document of the allowed origin announces itself; one of another origin does not, so
    // the earlier realms retire here.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (m_guard.leavesOrigin(url)) {
            m_realms.retireAll();
            runHeldCalls();
        }
    });
    // A page that closes or crashes gives up what it held; later answers to it are dropped.
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] { m_realms.closeAll(); });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { m_realms.closeAll(); });
    // What the pages' profiles report: their load and the process that runs them.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_realms.markLoad(KScriptPage::Timing::LoadStarted); });
    connect(this, &QWebEnginePage::loadFinished, this,
            [this] { m_realms.markLoad(KScriptPage::Timing::LoadFinished); });
    connect(this, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) { m_realms.setProcessId(pid); });
}

KHostPage::~KHostPage() { std::erase(livePages(), this); }

void KHostPage::wakeRealms()
{
    // The engine's cost is mostly per script it runs, so what the realms have waiting by the end of
    // a turn of the event loop goes at once, as one script: what waits for the main frame's realm,
    // with the tokens of the other realms that have something waiting, which the main frame's
    // bridge wakes to fetch theirs. The script runs in the frame's isolated world and hands it on
    // only to a document of the first origin, by an event only the realm's bridge listens to.
    m_realms.clearAsking();
    const QString top = m_realms.top();
    if (top.isEmpty())
        return;
    QByteArray message = m_realms.takeTopMessage();
    const QStringList others = m_realms.waiting(top);
    if (message.isEmpty() && others.isEmpty())
        return;
    if (message.isEmpty())
        message = "{}";
    if (!others.isEmpty())
        message = withWaiting(std::move(message), others);
    runJavaScript(pushScript(m_guard.origin(), top, message), QWebEngineScript::ApplicationWorld);
}

bool KHostPage::mayClose(const QUrl& securityOrigin) const
{
    // What runs in the main frame's document could call its close() anyway; a frame of another
    // origin could not.
    const QString origin = KOriginGuard::originOf(securityOrigin);
    return !origin.isEmpty() && origin == KOriginGuard::originOf(url());
}

void KHostPage::LeavingCalls::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (url.host() != QLatin1String(kLeavingHost))
        return;
    info.block(true);
    // The browser's own report: a beacon (sendBeacon's type is the ping's), posted by a document of
    // the first origin, not a request redirected there. An image, frame, form or fetch runs nothing.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypePing || info.requestMethod() != "POST" ||
        info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeRedirect)
        return;
    // /TOKEN/VERB, for the view whose realm the token is.
    const QStringList path = url.path().split(QLatin1Char('/'));
    if (path.size() != 3)
        return;
    for (KHostPage* page : livePages())
        if (page->m_realms.find(path[1])) {
            page->takeLeaving(info.initiator(), path[1], path[2], url.query(QUrl::FullyDecoded));
            return;
        }
}

void KHostPage::takeLeaving(const QUrl& initiator, const QString& token, const QString& verb, const QString& request)
{
    // A live realm's call comes this way only while the browser blocks its prompts, or as its
    // document goes; the browser may say so a moment after the call arrives, so the call waits.
    if (verb == QLatin1String("gone")) {
        m_channel.leaving(initiator, token, verb, {});
    } else if (verb == QLatin1String("call")) {
        m_heldCalls.push_back({initiator, token, request, {}});
        m_heldCalls.back().since.start();
    }
    runHeldCalls();
}

void KHostPage::runHeldCalls()
{
    const bool blocked = m_promptBlocked.isValid() && m_promptBlocked.elapsed() < kBlockedFor.count();
    // In the order they came for each realm: one that must wait holds back those of its realm behind
    // it. What runs is out of the list first, as running it may come back here.
    std::vector<HeldCall> held = std::exchange(m_heldCalls, {});
    QStringList waiting;
    for (HeldCall& call : held) {
        if (!waiting.contains(call.token) &&
            (m_channel.leaving(call.initiator, call.token, u"call", call.request, blocked) ||
             call.since.elapsed() >= kBlockedFor.count()))
            continue;
        waiting.append(call.token);
        m_heldCalls.push_back(std::move(call));
    }
    if (!m_heldCalls.empty())
        m_heldWait.start(int(std::max<qint64>(1, kBlockedFor.count() - m_heldCalls.front().since.elapsed())));
}

bool KHostPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                 QString* result)
{
    if (msg == QLatin1String(kClosePrompt) && mayClose(securityOrigin)) {
        // As the browser's own close request, after the call: whoever answers it may delete the page.
        QMetaObject::invokeMethod(this, &QWebEnginePage::windowCloseRequested, Qt::QueuedConnection);
        result->clear();
        return true;
    }
    if (m_channel.isBridgeMessage(msg)) {
        const std::optional<QByteArray> answer = m_channel.answer(securityOrigin, msg, defaultValue);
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
    // leaving way.
    if (message.contains(m_bridgeMarker)) {
        m_promptBlocked.start();
        runHeldCalls();
        return;
    }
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
