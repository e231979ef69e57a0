#include "bridgechannel.h"

#include <algorithm>

namespace dorodaz::host {

namespace {

QByteArray errorAnswer(const char* message) { return QByteArray("{\"e\":\"") + message + "\"}"; }
const QByteArray kDone = "{\"v\":null}";

bool isToken(QStringView text)
{
    const auto isTokenChar = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    return !text.isEmpty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), isTokenChar);
}

} // namespace

KBridgeChannel::KBridgeChannel(KScriptCore& core, QString marker, const KOriginGuard& guard, KRealmTable& realms,
                               std::function<void()> documentOpened, std::function<bool()> topAllowed)
    : m_core(core), m_marker(std::move(marker)), m_guard(guard), m_realms(realms),
      m_documentOpened(std::move(documentOpened)), m_topAllowed(std::move(topAllowed))
{}

std::optional<QByteArray> KBridgeChannel::answer(const QUrl& callerOrigin, const QString& message)
{
    if (!m_guard.allows(callerOrigin))
        return std::nullopt;

    const QStringView text(message);
    const qsizetype verbEnd = text.indexOf(QLatin1Char(' '));
    if (verbEnd < 0)
        return errorAnswer("malformed message");
    const qsizetype tokenEnd = text.indexOf(QLatin1Char(' '), verbEnd + 1);
    const bool hasBody = tokenEnd >= 0;
    const QStringView verb = text.left(verbEnd);
    const QStringView token = hasBody ? text.mid(verbEnd + 1, tokenEnd - verbEnd - 1) : text.mid(verbEnd + 1);
    if (!isToken(token))
        return errorAnswer("malformed message");

    if (verb == QLatin1String("top") && !hasBody) {
        m_realms.retireAll();
        m_realms.open(token.toString());
        if (m_documentOpened)
            m_documentOpened();
        return kDone;
    }
    if (verb == QLatin1String("frame") && !hasBody) {
        if (m_topAllowed && !m_topAllowed())
            return std::nullopt;
        m_realms.open(token.toString());
        return kDone;
    }
    if (verb == QLatin1String("call") && hasBody) {
        const std::int32_t browserId = m_realms.find(token.toString());
        if (!browserId)
            return errorAnswer("the page is gone");
        return m_core.handleMessage(browserId, text.mid(tokenEnd + 1).toUtf8());
    }
    return errorAnswer("malformed message");
}

} // namespace dorodaz::host
