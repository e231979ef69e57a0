#include "dorodaz/plugins/panels.h"

namespace dorodaz {

namespace {
QVariantMap answerTo(QVariantMap message, const char* panel)
{
    message.insert(QStringLiteral("from"), QLatin1String(panel));
    return message;
}
} // namespace

void KDocsChatPanel::qaNotify(const QVariantMap& message) { emit sig_panelNotify(answerTo(message, instanceName)); }

void KContractPanel::handlePanelNotify(const QVariantMap& message)
{
    emit sig_notifyToPanel(answerTo(message, instanceName));
}

} // namespace dorodaz
