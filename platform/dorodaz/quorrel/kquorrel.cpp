#include "dorodaz/quorrel/kquorrel.h"

#include <QLocale>

namespace {
KQuorrel* g_client = nullptr;
}

KQuorrel* KQuorrel::getInstance() { return g_client; }
void KQuorrel::setInstance(KQuorrel* client) { g_client = client; }

QString KQuorrel::i18nFieldName(const QString& fieldName)
{
    return fieldName.isEmpty() ? fieldName : fieldName + QLatin1Char('_') + QLocale::system().name();
}
