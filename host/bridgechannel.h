#pragma once
// The host's end of one view's bridge. Every message is judged by the origin the browser reports
// for the frame that sent it, never by what the message says: only frames of the first page's
// origin are heard. A frame first asks for the configuration (the hello prompt, public):
//   hello top         the main frame has a new document: earlier realms of the view retire
//   hello frame       a subframe's realm starts; not heard while the view's document is of another
//                     origin, so that a frame such a page embeds gets no objects
// and is answered the config with its realm's new token. Then a request is a prompt whose text is
// the marker and whose default value is "VERB TOKEN JSON":
//   call TOKEN JSON   a request of that realm for the script core
//   wake TOKEN JSON   the same, of the main frame when woken: the answer also names, as "w", the
//                     view's other realms that have something waiting
//   lost TOKEN JSON   the same, naming as "lost" realms whose frames the main frame found nowhere

#include "bridgescript.h"
#include "originguard.h"
#include "realmtable.h"

#include <functional>
#include <optional>

namespace dorodaz::host {

class KBridgeChannel
{
public:
    // `documentOpened` runs when a main-frame document of the allowed origin starts talking;
    // `topAllowed` tells whether the view's main-frame document is of the allowed origin.
    KBridgeChannel(KScriptCore& core, const BridgeConfig& config, const KOriginGuard& guard, KRealmTable& realms,
                   std::function<void()> documentOpened = {}, std::function<bool()> topAllowed = {});

    bool isBridgeMessage(const QString& promptText) const
    {
        return promptText == m_config.marker || promptText == QLatin1String(kHelloPrompt);
    }
    // The answer to a bridge message; nothing for a frame that may not use the objects.
    std::optional<QByteArray> answer(const QUrl& callerOrigin, const QString& promptText, const QString& message);
    // A beacon of a leaving document, "call" with a request, whose answer nobody hears, or "gone":
    // the realm's document went. A call is run for a realm that retired, or, while `blocked` (the
    // browser blocks the view's prompts), for one still open; the answer is dropped. False for a
    // call of an open realm while not `blocked`, which may be run later: the browser's word that its
    // document leaves may come after the call.
    bool leaving(const QUrl& initiator, const QString& token, QStringView verb, const QString& request,
                 bool blocked = false);

private:
    std::optional<QByteArray> hello(const QString& message);
    QByteArray request(const QString& message);

    KScriptCore& m_core;
    const BridgeConfig& m_config;
    const KOriginGuard& m_guard;
    KRealmTable& m_realms;
    std::function<void()> m_documentOpened;
    std::function<bool()> m_topAllowed;
};

} // namespace dorodaz::host
