#pragma once
// The names of the membership tiers, as pages know them.

#include <QString>

// The tier's name; empty for a tier the table does not know.
QString memberTierName(int tier);
