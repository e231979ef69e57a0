#pragma once
// A page of the host: it injects the bridge into every frame, answers the bridge's prompts,
// and prints the page's console. A page's own prompt() is the page's: in headless mode it is
// answered as cancelled, else Qt shows its dialog.

#include "bridgechannel.h"
#include "bridgescript.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace dorodaz::host {

class KHostPage final : public QWebEnginePage
{
    Q_OBJECT
public:
    KHostPage(QWebEngineProfile* profile, KScriptCore& core, const BridgeConfig& bridge, const KOriginGuard& guard,
              const PageInfo& info, bool headless, QObject* parent = nullptr);
    ~KHostPage() override;

signals:
    // An uncaught error or an unhandled rejection.
    void scriptFailed(const QString& message);
    // A main-frame document of the allowed origin runs.
    void documentOpened();

protected:
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    // Wakes the main frame when something waits for a realm of the view.
    void wakeRealms();
    // Whether a close request of a frame of this origin is the view's own.
    bool mayClose(const QUrl& securityOrigin) const;

    const QString m_bridgeMarker;
    const KOriginGuard& m_guard;
    const bool m_headless;
    KRealmTable m_realms;
    KBridgeChannel m_channel;
    QTimer m_wake;
    QElapsedTimer m_promptBlocked; // when the browser last blocked a bridge prompt of this view
    static constexpr std::chrono::milliseconds kBlockedFor{2000};

    // A leaving call of a realm that is still open, kept until the browser says its document
    // leaves (a blocked prompt, the realm retired) for as long as a blocked prompt counts, in order.
    struct HeldCall
    {
        QUrl initiator;
        QString token;
        QString request;
        QElapsedTimer since;
    };
    std::vector<HeldCall> m_heldCalls;
    QTimer m_heldWait; // until the first held call's time is up
    void runHeldCalls();

    // A beacon to the leaving address for one of this view's realms.
    void takeLeaving(const QUrl& initiator, const QString& token, const QString& verb, const QString& request);

    // Calls a frame makes while it leaves, when the browser blocks its prompt, come as beacons to
    // the leaving address: each is kept from the network, and run when the browser reports a beacon
    // of the first page's origin that no server redirected there. The profile's interceptor sees
    // them, as the view's would not once a removed frame has left it; the token names the view.
    class LeavingCalls final : public QWebEngineUrlRequestInterceptor
    {
    public:
        using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
        void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    };
};

} // namespace dorodaz::host
