#include "account/membertiers.h"

#include <QMap>

QString memberTierName(int tier)
{
    static const QMap<int, QString> table{
        {10, QStringLiteral("BasicUser")},           {12, QStringLiteral("LumoxMember")},
        {14, QStringLiteral("CopperMember")},        {15, QStringLiteral("OrvPlus_15")},
        {20, QStringLiteral("OrvPlus_20")},          {30, QStringLiteral("OrvPlus_30")},
        {40, QStringLiteral("PrimeMember")},         {100, QStringLiteral("OrvBusiness")},
        {101, QStringLiteral("OrvCorporate")},       {102, QStringLiteral("OrvCorporateTrail")},
        {103, QStringLiteral("OrvHostedCorporate")}, {104, QStringLiteral("OrvCorporateFree")},
    };
    return table.value(tier);
}
