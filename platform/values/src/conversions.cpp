#include "values/conversions.h"

#include "values/comptr.h"
#include "values/kjsonvalue.h"
#include "win32/text.h"

#include <QDateTime>

namespace {

constexpr VARTYPE kArrayOfVariant = VT_ARRAY | VT_VARIANT;

QVariant dateToQVariant(DATE date)
{
    SYSTEMTIME st;
    FILETIME ft;
    if (!VariantTimeToSystemTime(date, &st) || !SystemTimeToFileTime(&st, &ft))
        return {};
    const std::int64_t ticks = (std::int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return QDateTime::fromMSecsSinceEpoch((ticks - 116444736000000000LL) / 10000);
}

} // namespace

KJSVariant variantFromQVariant(const QVariant& value)
{
    KJSVariant out;
    VARIANT& v = out.variant();
    switch (value.userType()) {
    case QMetaType::Bool:
        out.setBool(value.toBool() ? VARIANT_TRUE : VARIANT_FALSE);
        break;
    case QMetaType::Int:
        v.vt = VT_I4;
        v.lVal = value.toInt();
        break;
    case QMetaType::UInt:
        v.vt = VT_UI4;
        v.ulVal = value.toUInt();
        break;
    case QMetaType::LongLong:
        v.vt = VT_I8;
        v.llVal = value.toLongLong();
        break;
    case QMetaType::ULongLong:
        v.vt = VT_UI8;
        v.ullVal = value.toULongLong();
        break;
    case QMetaType::Double:
        out.setDouble(value.toDouble());
        break;
    case QMetaType::QVariantMap: {
        IJSONValue* object = nullptr;
        variantMapToJsonObject(value.toMap(), &object);
        out = KJSVariant::adoptUnknown(object);
        break;
    }
    case QMetaType::QVariantList: {
        KJSVariantList items;
        for (const QVariant& item : value.toList())
            items.push_back(variantFromQVariant(item));
        out = makeArrayVariant(items);
        break;
    }
    case QMetaType::QString:
        out = KJSVariant::fromString(value.toString());
        break;
    case QMetaType::QStringList: {
        KJSVariantList items;
        for (const QString& item : value.toStringList())
            items.push_back(KJSVariant::fromString(item));
        out = makeArrayVariant(items);
        break;
    }
    default:
        break;
    }
    return out;
}

QVariant variantToQVariant(const KJSVariant& value)
{
    const VARIANT& v = value.variant();
    switch (v.vt) {
    case VT_I2:
        return int(v.iVal);
    case VT_I4:
    case VT_INT:
        return int(v.lVal);
    case VT_UI2:
        return int(v.uiVal);
    case VT_UI4:
        return uint(v.ulVal);
    case VT_R4:
        return v.fltVal;
    case VT_R8:
        return v.dblVal;
    case VT_I8:
        return double(v.llVal);
    case VT_UI8:
        return double(v.ullVal);
    case VT_BOOL:
        return v.boolVal != 0;
    case VT_BSTR:
        return win32::bstrToQString(v.bstrVal);
    case VT_DATE:
        return dateToQVariant(v.date);
    case VT_UNKNOWN: {
        const auto object = ComPtr<IJSONValue>::query(v.punkVal, IID_IJSONValue);
        return jsonObjectToVariantMap(object.get());
    }
    case kArrayOfVariant:
    case VT_SAFEARRAY: {
        QVariantList list;
        for (const KJSVariant& item : arrayElements(value))
            list.push_back(variantToQVariant(item));
        return list;
    }
    default:
        return {};
    }
}

QVariantMap jsonObjectToVariantMap(IJSONValue* object)
{
    QVariantMap map;
    if (!object)
        return map;
    std::vector<QString> keys;
    object->keys(keys);
    for (const QString& key : keys) {
        KJSVariant value;
        object->getValue(key, value);
        map.insert(key, variantToQVariant(value));
    }
    return map;
}

void variantMapToJsonObject(const QVariantMap& map, IJSONValue** out)
{
    if (!out)
        return;
    newJsonObject(out);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        (*out)->setValue(it.key(), variantFromQVariant(it.value()));
}

QJsonObject jsObjectToJsonObject(KJSVariant* value)
{
    QJsonObject json;
    if (!value)
        return json;
    const auto object = ComPtr<IJSONValue>::query(variantToObject(*value), IID_IJSONValue);
    if (!object)
        return json;
    std::vector<QString> keys;
    object->keys(keys);
    for (const QString& key : keys) {
        KJSVariant item;
        object->getValue(key, item);
        json.insert(key, QJsonValue::fromVariant(variantToQVariant(item)));
    }
    return json;
}

KJSVariant makeArrayVariant(const KJSVariantList& items)
{
    KJSVariant out;
    variantVectorToSafeArray(items, out);
    return out;
}

void variantVectorToSafeArray(const KJSVariantList& items, KJSVariant& out)
{
    SAFEARRAYBOUND bound{ULONG(items.size()), 1};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!array)
        return; // out stays empty: the caller sees no array rather than a broken one
    LONG index = 0;
    int next = 0;
    putSafeArrayElements(array, 0, &index, items, next);
    out.variant().vt = kArrayOfVariant;
    out.variant().parray = array;
}

void putSafeArrayElements(SAFEARRAY* array, UINT dim, LONG* indices, const KJSVariantList& items, int& next)
{
    // The descriptor keeps its bounds rightmost dimension first; indices go leftmost first.
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - dim];
    const bool last = dim + 1 == array->cDims;
    for (LONG i = bound.lLbound; i < bound.lLbound + LONG(bound.cElements); ++i) {
        indices[dim] = i;
        if (!last) {
            putSafeArrayElements(array, dim + 1, indices, items, next);
        } else if (std::size_t(next) < items.size()) {
            SafeArrayPutElement(array, indices, const_cast<VARIANT*>(&items[std::size_t(next++)].variant()));
        }
    }
}

void safeArrayToVariantVector(SAFEARRAY* array, UINT dim, LONG* indices, KJSVariantList& out)
{
    // The descriptor keeps its bounds rightmost dimension first; indices go leftmost first.
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - dim];
    const bool last = dim + 1 == array->cDims;
    for (LONG i = bound.lLbound; i < bound.lLbound + LONG(bound.cElements); ++i) {
        indices[dim] = i;
        if (!last) {
            safeArrayToVariantVector(array, dim + 1, indices, out);
            continue;
        }
        VARIANT element;
        VariantInit(&element);
        if (FAILED(SafeArrayGetElement(array, indices, &element)))
            VariantInit(&element);
        KJSVariant item;
        item.attach(element);
        out.push_back(std::move(item));
    }
}

KJSVariantList arrayElements(const KJSVariant& value)
{
    KJSVariantList items;
    SAFEARRAY* array = value.variant().parray;
    if ((value.vt() != kArrayOfVariant && value.vt() != VT_SAFEARRAY) || !array || array->cDims == 0)
        return items;
    std::vector<LONG> indices(array->cDims, 0);
    safeArrayToVariantVector(array, 0, indices.data(), items);
    return items;
}

IUnknown* variantToObject(KJSVariant& value)
{
    if (IUnknown* object = value.unknown())
        return object;
    if (value.vt() == VT_UNKNOWN || value.vt() == VT_DISPATCH || FAILED(value.changeType(VT_UNKNOWN)))
        return nullptr;
    return value.unknown();
}
