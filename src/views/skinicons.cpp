// The skin's icon members: which file-type icon stands for suffixes or application types, and
// the addresses under the skin image scheme from which a page loads named skin icons.

#include "dorodaz/skin/kdrawhelper.h"
#include "dorodaz/skin/kfilefilter.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "views/skin.h"
#include "win32/text.h"

namespace {

// These texts are both the keys of the internal maps and the field names in the script's requests
// and answers, so changing one changes what pages must send and read.
const QString kIcon = QStringLiteral("icon");
const QString kSuffix = QStringLiteral("suffix");
const QString kOnline = QStringLiteral("online");
const QString kType = QStringLiteral("type");

// Inside the maps the flag is the text "1" or "0"; it becomes a boolean only in the answer to the
// page.
bool isOnline(const QVariantMap& info) { return info.value(kOnline).toString() == QLatin1String("1"); }

// Builds the one form in which icon entries are cached, found and merged. Suffixes "doc" and
// "docx" are stored as "doc;docx", and without a given type the filter derives it from the first
// suffix, "doc". No icon or no filter gives an empty map, which callers read as "no entry".
QVariantMap makeFileTypeIconInfo(const QString& icon, const QStringList& suffixes, const QString& type, bool online)
{
    KFileFilter* filter = KFileFilter::instance();
    if (icon.isEmpty() || !filter)
        return {};
    return {{kIcon, icon},
            {kSuffix, suffixes.join(QLatin1Char(';'))},
            {kOnline, online ? QStringLiteral("1") : QStringLiteral("0")},
            {kType, !type.isEmpty() ? type : filter->getAppTypeFromExt(suffixes.value(0))}};
}

// The lists mean different things by group. For Local they hold suffixes, and the type is derived
// from the first; for the other groups the first element is the type itself and the entry has no
// suffixes. The file filter must exist, which fileTypeIconInfoCache checks before it calls this.
void collectFileTypeIconInfos(QList<QVariant>& cache, KFileFilter::FileTypeGroup group, bool online)
{
    const QMap<QString, QStringList> icons = KFileFilter::instance()->getFileTypeIconExtMap(group);
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        // The other groups take first() below, which must not be called on an empty list.
        if (it.value().isEmpty())
            continue;
        const QVariantMap info = group == KFileFilter::Local
                                     ? makeFileTypeIconInfo(it.key(), it.value(), {}, online)
                                     : makeFileTypeIconInfo(it.key(), {}, it.value().first(), online);
        if (!info.isEmpty())
            cache.append(info);
    }
}

// Built once, at the first use at which the host has a file filter; never refreshed.
QList<QVariant> fileTypeIconInfoCache()
{
    static QList<QVariant> cache;
    // A cache that is still empty is tried again on the next call, so a first use before the
    // filter exists does no harm. Local entries go in first, and findFileTypeIconInfo stops at the
    // first match, so they win over later groups.
    if (cache.isEmpty() && KFileFilter::instance()) {
        collectFileTypeIconInfos(cache, KFileFilter::Local, false);
        collectFileTypeIconInfos(cache, KFileFilter::Online, true);
        collectFileTypeIconInfos(cache, KFileFilter::Shared, false);
        collectFileTypeIconInfos(cache, KFileFilter::Other, false);
    }
    return cache;
}

// Looks for the first cached entry that matches by suffix or by type. A suffix match ignores the
// online flag, while a type match requires it to be equal. For "docx" and an entry "doc;docx" the
// result lists just "docx", or "doc;docx" when the full list is wanted.
QVariantMap findFileTypeIconInfo(const QString& suffixIn, const QString& typeIn, bool online, bool fullList)
{
    const QString suffix = suffixIn.toLower();
    const QString type = typeIn.toLower();
    for (const QVariant& item : fileTypeIconInfoCache()) {
        const QVariantMap entry = item.toMap();
        const QStringList suffixes = entry.value(kSuffix).toString().split(QLatin1Char(';'));
        // The test for an empty suffix is needed because an entry without suffixes splits into one
        // empty part, which an empty search would match.
        const bool bySuffix = !suffix.isEmpty() && suffixes.contains(suffix);
        const bool byType = !type.isEmpty() && isOnline(entry) == online &&
                            entry.value(kType).toString().compare(type, Qt::CaseInsensitive) == 0;
        if (bySuffix || byType)
            return makeFileTypeIconInfo(entry.value(kIcon).toString(), fullList ? suffixes : QStringList{suffix},
                                        entry.value(kType).toString(), isOnline(entry));
    }
    return {};
}

// One entry per icon: a further suffix of an icon already found extends that entry, once.
bool mergeFileTypeIconInfos(QList<QVariantMap>& result, const QVariantMap& info)
{
    if (info.isEmpty())
        return false;
    const QString icon = info.value(kIcon).toString();
    if (icon.isEmpty()) {
        result.append(info);
        return false;
    }
    // The info's own suffixes, each: a full list arrives joined. An empty one adds nothing.
    const QStringList added = info.value(kSuffix).toString().toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < result.size(); ++i) {
        if (result[i].isEmpty())
            break;
        // Icon names are compared without regard to case, so two spellings of one icon share an
        // entry.
        if (result[i].value(kIcon).toString().compare(icon, Qt::CaseInsensitive) != 0)
            continue;
        // The entry's list stays as it came, empty parts and all: a type match gave it an empty one.
        QStringList suffixes = result[i].value(kSuffix).toString().split(QLatin1Char(';'));
        bool grew = false;
        for (const QString& suffix : added) {
            if (!suffixes.contains(suffix)) {
                suffixes.append(suffix);
                grew = true;
            }
        }
        if (grew) {
            // A grown entry moves to the end of the list: with icons A and B present, a new suffix
            // for A leaves B, A. The index is stale after this, which is harmless because the
            // function returns right away.
            QVariantMap entry = result.takeAt(i);
            entry.insert(kSuffix, suffixes.join(QLatin1Char(';')));
            result.append(entry);
        }
        // True means that the icon was already listed, whether or not its suffixes grew.
        return true;
    }
    result.append(info);
    return false;
}

// Only an array of variants is taken; any other type reads as an empty list. getFileTypeIconInfo
// turns that into a failure, getSkinIconPathInfo into an empty answer.
KJSVariantList variantArrayToVector(const KJSVariant& value)
{
    if (value.vt() != (VT_ARRAY | VT_VARIANT))
        return {};
    return arrayElements(value);
}

// The argument as an object; a value that is none reads as an object without keys.
ComPtr<IJSONValue> requestObject(MemberCall& call)
{
    if (ComPtr<IJSONValue> object = call.object(0))
        return object;
    return ComPtr<IJSONValue>(makeJsonObject().get());
}

// An object without keys is treated like no object at all, so callers skip it.
ComPtr<IJSONValue> elementObject(KJSVariant& element)
{
    auto object = ComPtr<IJSONValue>::query(variantToObject(element), IID_IJSONValue);
    return object && object->count() > 0 ? object : ComPtr<IJSONValue>();
}

KJSVariant adoptObject(ComPtr<KJSONValue> object)
{
    return KJSVariant::adoptUnknown(static_cast<IJSONValue*>(object.detach()));
}

} // namespace

// Each element of "fileIdentify" is either a plain suffix text or an object with "suffix", "type"
// and "online", and one list may mix both. Elements without an icon are passed over, and the call
// fails only when nothing at all was found.
HRESULT KJsApiSkin::getFileTypeIconInfo(MemberCall& call)
{
    KFileFilter* filter = KFileFilter::instance();
    if (!filter)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty fileFilter"));
    const ComPtr<IJSONValue> request = requestObject(call);
    KJSVariant identify;
    request->getValue(QStringLiteral("fileIdentify"), identify);
    KJSVariantList elements = variantArrayToVector(identify);
    if (elements.empty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty fileIdentifyList"));
    const bool fullList = request->getBool(QStringLiteral("retrieveFullExtList"), false);

    QString suffix;
    QString type;
    bool online = false;
    QList<QVariantMap> result;
    for (KJSVariant& element : elements) {
        // The text is taken from a copy so that the element itself stays as it came for
        // elementObject. Elements that hold an object are not converted to text at all.
        KJSVariant asText(element);
        const OLECHAR* text = element.unknown() ? nullptr : asText.toBstr();
        if (text && *text) {
            suffix = win32::bstrToQString(const_cast<BSTR>(text)).toLower();
            // "all" in any case throws away what was collected so far, answers with the whole
            // cache and ignores the elements after it.
            if (suffix.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
                result.clear();
                for (const QVariant& info : fileTypeIconInfoCache())
                    result.append(info.toMap());
                break;
            }
        } else if (const auto object = elementObject(element)) {
            online = object->getBool(kOnline, false);
            suffix = object->getString(kSuffix, QString());
            type = object->getString(kType, QString());
        } else {
            continue;
        }
        // The filter decides first whether an icon exists; only then is the cache searched.
        // Merging lets "doc" and "docx" with the same icon come back as one entry with both
        // suffixes.
        if (filter->hasFileTypeIcon(suffix, type, online))
            mergeFileTypeIconInfos(result, findFileTypeIconInfo(suffix, type, online, fullList));
    }
    if (result.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("empty fileIconInfoList"));

    KJSVariantList icons;
    for (const QVariantMap& info : result) {
        if (info.value(kIcon).toString().isEmpty())
            continue;
        auto item = makeJsonObject();
        item->setString(kType, info.value(kType).toString());
        item->setString(kIcon, info.value(kIcon).toString());
        item->setString(kSuffix, info.value(kSuffix).toString());
        item->setBool(kOnline, isOnline(info));
        icons.push_back(adoptObject(std::move(item)));
    }
    auto answer = makeJsonObject();
    answer->setValue(QStringLiteral("fileIconList"), makeArrayVariant(icons));
    return call.succeed(adoptObject(std::move(answer)));
}

// Answers one object for each named icon, in the order of the request. Unlike getFileTypeIconInfo,
// it succeeds with an empty array when no element is usable.
HRESULT KJsApiSkin::getSkinIconPathInfo(MemberCall& call)
{
    if (!KFileFilter::instance())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty fileFilter"));
    const ComPtr<IJSONValue> request = requestObject(call);
    KJSVariant list;
    request->getValue(QStringLiteral("icons"), list);
    const QString requestArea = request->getString(QStringLiteral("themeArea"), QString());
    KJSVariantList answers;
    for (KJSVariant& element : variantArrayToVector(list)) {
        const auto object = elementObject(element);
        if (!object)
            continue;
        const QString name = object->getString(QStringLiteral("name"), QString());
        // Width and height stay text, as they serve only as parts of the address and are handed
        // back unchanged.
        const QString width = object->getString(QStringLiteral("width"), QString());
        const QString height = object->getString(QStringLiteral("height"), QString());
        QString area = object->getString(QStringLiteral("themeArea"), QString());
        // The element's own area comes first, then the one given for the whole request, then
        // "defaultThemeArea".
        if (area.isEmpty())
            area = requestArea.isEmpty() ? QStringLiteral("defaultThemeArea") : requestArea;
        QString path;
        const QIcon icon = KDrawHelper::loadIcon(name);
        // An icon that offers no size in its normal, off state gets an empty path, but its entry
        // still appears in the answer, so a page can tell which name had no image.
        if (!icon.availableSizes(QIcon::Normal, QIcon::Off).isEmpty()) {
            if (!icon.isNull())
                KDrawHelper::bindIconStyleColor(icon, area);
            path = KSkinImageSchemeHandler::schemeName() + QStringLiteral("://skin") +
                   QStringList{QStringLiteral("icon"), area, width, height, name}.join(QLatin1Char('/'));
        }
        if (name.isEmpty())
            continue;
        auto item = makeJsonObject();
        item->setString(QStringLiteral("name"), name);
        item->setString(QStringLiteral("width"), width);
        item->setString(QStringLiteral("height"), height);
        item->setString(QStringLiteral("themeArea"), area);
        item->setString(QStringLiteral("path"), path);
        answers.push_back(adoptObject(std::move(item)));
    }
    return call.succeed(makeArrayVariant(answers));
}
