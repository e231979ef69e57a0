// The library's one visible symbol: the host calls it to learn the script objects.

#include "framework/entry/factories.h"

#include <QMap>

extern "C" __attribute__((visibility("default"))) void DudEduZadovuzivUrIvuRav(QMap<QString, JsApiObjFactory>* map)
{
    if (!map)
        return;
    for (const FactoryEntry& entry : objectFactories())
        map->insert(QLatin1String(entry.key), entry.factory);
}
