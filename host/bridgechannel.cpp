/*
 * Answers the bridge prompts of one view's frames and takes the calls sent as its documents leave.
 * Both ways in, answer() and leaving(), ask the guard about the origin before anything else. A
 * hello then opens a realm in the shared table, and a later request must carry that realm's token,
 * which the table turns into the id that the script core gets with the body. A refused frame gets
 * no answer at all, a malformed request from an allowed one a JSON error.
 */
#include "bridgechannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace dorodaz::host {

namespace {

// The message goes in unescaped, so it must hold no quotes or backslashes.
QByteArray errorAnswer(const char* message) { return QByteArray("{\"e\":\"") + message + "\"}"; }

bool isToken(QStringView text)
{
    // Qt's letter test alone also accepts letters beyond ASCII, which withWaiting() relies on
    // never seeing in a token.
    const auto isTokenChar = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    return !text.isEmpty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), isTokenChar);
}

} // namespace

KBridgeChannel::KBridgeChannel(KScriptCore& core, const BridgeConfig& config, const KOriginGuard& guard,
                               KRealmTable& realms, std::function<void()> documentOpened,
                               std::function<bool()> topAllowed)
    : m_core(core), m_config(config), m_guard(guard), m_realms(realms), m_documentOpened(std::move(documentOpened)),
      m_topAllowed(std::move(topAllowed))
{}

std::optional<QByteArray> KBridgeChannel::answer(const QUrl& callerOrigin, const QString& promptText,
                                                 const QString& message)
{
    if (!m_guard.allows(callerOrigin))
        return std::nullopt;
    if (promptText == QLatin1String(kHelloPrompt))
        return hello(message);
    return request(message);
}

std::optional<QByteArray> KBridgeChannel::hello(const QString& message)
{
    if (message == QLatin1String("hello top")) {
        // Retiring comes first, or the new realm would retire with the old ones.
        m_realms.retireAll();
        const QString token = m_realms.open(true);
        if (m_documentOpened)
            m_documentOpened();
        return helloAnswer(m_config, token);
    }
    if (message == QLatin1String("hello frame")) {
        if (m_topAllowed && !m_topAllowed())
            return std::nullopt;
        return helloAnswer(m_config, m_realms.open());
    }
    return std::nullopt; // a prompt of the page's own
}

QByteArray KBridgeChannel::request(const QString& message)
{
    const QStringView text(message);
    const qsizetype verbEnd = text.indexOf(QLatin1Char(' '));
    // For "call ab12 {}" verbEnd is 4 and tokenEnd 9, and the body is all that follows. A missing
    // first space gives -1 here too, so one test covers both.
    const qsizetype tokenEnd = verbEnd < 0 ? -1 : text.indexOf(QLatin1Char(' '), verbEnd + 1);
    if (tokenEnd < 0)
        return errorAnswer("malformed message");
    const QStringView verb = text.left(verbEnd);
    const QString token = text.mid(verbEnd + 1, tokenEnd - verbEnd - 1).toString();
    if (!isToken(token))
        return errorAnswer("malformed message");
    const bool wake = verb == QLatin1String("wake");
    const bool lost = verb == QLatin1String("lost");
    if (!wake && !lost && verb != QLatin1String("call"))
        return errorAnswer("malformed message");

    const std::int32_t browserId = m_realms.find(token);
    if (!browserId)
        return errorAnswer("the page is gone");
    const QByteArray body = text.mid(tokenEnd + 1).toUtf8();
    if (lost) {
        // Only the view's other open realms: the caller's own frame is there.
        const QJsonArray tokens = QJsonDocument::fromJson(body).object().value(QLatin1String("lost")).toArray();
        for (const QJsonValue& gone : tokens)
            if (gone.toString() != token && m_realms.isOpen(gone.toString()))
                m_realms.close(gone.toString());
    }
    QByteArray answer = m_core.handleMessage(browserId, body);
    // find() also knows retired realms, so openness is tested apart. The brace test is there
    // because withWaiting() inserts right behind the first byte.
    if (wake && answer.startsWith('{') && m_realms.isOpen(token))
        answer = withWaiting(std::move(answer), m_realms.waiting(token));
    return answer;
}

bool KBridgeChannel::leaving(const QUrl& initiator, const QString& token, QStringView verb, const QString& request,
                             bool blocked)
{
    // True for what is refused too, so that the caller drops it instead of holding it for another
    // try.
    if (!m_guard.allows(initiator) || !isToken(token) || !m_realms.find(token))
        return true;
    if (verb == QLatin1String("gone")) {
        m_realms.retire(token);
    } else if (verb == QLatin1String("call")) {
        if (!blocked && m_realms.isOpen(token))
            return false;
        m_core.handleMessage(m_realms.find(token), request.toUtf8());
    }
    return true;
}

} // namespace dorodaz::host
