#pragma once
// Conversions between script values and Qt values, recursively through maps and lists.

#include "values/kjsvariant.h"

#include <QJsonObject>
#include <QVariant>

KJSVariant variantFromQVariant(const QVariant& value);
QVariant variantToQVariant(const KJSVariant& value);
QVariantMap jsonObjectToVariantMap(IJSONValue* object);
void variantMapToJsonObject(const QVariantMap& map, IJSONValue** out);
QJsonObject jsObjectToJsonObject(KJSVariant* value);

// Arrays made here are one-dimensional SAFEARRAYs of VARIANT with lower bound 1.
KJSVariant makeArrayVariant(const KJSVariantList& items);
void variantVectorToSafeArray(const KJSVariantList& items, KJSVariant& out);
// Walks every dimension from its lower bound, the last dimension fastest; `indices` holds one
// entry per dimension and `next` is the running position in `items`.
void putSafeArrayElements(SAFEARRAY* array, UINT dim, LONG* indices, const KJSVariantList& items, int& next);
void safeArrayToVariantVector(SAFEARRAY* array, UINT dim, LONG* indices, KJSVariantList& out);
// All elements of an array value (0x200C or VT_SAFEARRAY), in index order.
KJSVariantList arrayElements(const KJSVariant& value);

// The object pointer of an argument, borrowed; other values are changed in place to VT_UNKNOWN.
IUnknown* variantToObject(KJSVariant& value);
