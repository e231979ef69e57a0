#pragma once
// The host's end of one view's bridge. A bridge message is a prompt whose text is the marker
// and whose default value is "VERB TOKEN [JSON]":
//   top TOKEN         the main frame has a new document: earlier realms of the view retire
//   frame TOKEN       a subframe's realm starts talking; not heard while the view's document is
//                     of another origin, so that a frame such a page embeds gets no objects
//   call TOKEN JSON   a request of that realm for the script core
// Only frames of the allowed origin are heard; the browser names the calling frame's origin.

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
    KBridgeChannel(KScriptCore& core, QString marker, const KOriginGuard& guard, KRealmTable& realms,
                   std::function<void()> documentOpened = {}, std::function<bool()> topAllowed = {});

    bool isBridgeMessage(const QString& promptText) const { return promptText == m_marker; }
    // The answer to a bridge message; nothing for a frame that may not use the objects.
    std::optional<QByteArray> answer(const QUrl& callerOrigin, const QString& message);

private:
    KScriptCore& m_core;
    QString m_marker;
    const KOriginGuard& m_guard;
    KRealmTable& m_realms;
    std::function<void()> m_documentOpened;
    std::function<bool()> m_topAllowed;
};

} // namespace dorodaz::host
