#include "win32/winreg.h"

#include "kernel_internal.h"
#include "win32/system.h"
#include "win32/wholefile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <mutex>

using namespace win32::kernel;

namespace win32::kernel {
std::u16string threadUser();
std::u16string processUser();
} // namespace win32::kernel

struct HKEY__
{
    QString hive; // "HKEY_LOCAL_MACHINE/64", "HKEY_LOCAL_MACHINE/32" or "HKEY_USERS/<sid>"
    QString path; // '\'-separated, without leading or trailing separators
    REGSAM access = 0;
};

namespace {

constexpr LSTATUS kNotFound = LSTATUS(ERROR_FILE_NOT_FOUND);

std::mutex g_mutex;

QString storePath()
{
    const std::u16string folder = win32::stateFolder();
    return folder.empty() ? QString() : QString::fromStdU16String(folder) + QStringLiteral("/registry.json");
}

QJsonObject load()
{
    QFile file(storePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool save(const QJsonObject& registry)
{
    const QString path = storePath();
    if (path.isEmpty())
        return false;
    return win32::writeWholeFile(path, QJsonDocument(registry).toJson(QJsonDocument::Indented), 0600);
}

QString cleanKey(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString joinKey(const QString& a, const QString& b)
{
    return a.isEmpty() ? b : b.isEmpty() ? a : a + QLatin1Char('\\') + b;
}

// The hive and path a parent key and a subkey name; false for a parent that is no key.
bool resolve(HKEY parent, LPCWSTR subKey, REGSAM access, HKEY__& out)
{
    const QString sub = cleanKey(toQString(subKey));
    const QString view = (access & KEY_WOW64_32KEY) ? QStringLiteral("32") : QStringLiteral("64");
    if (parent == HKEY_LOCAL_MACHINE) {
        out = {QStringLiteral("HKEY_LOCAL_MACHINE/") + view, sub, access};
    } else if (parent == HKEY_CURRENT_USER) {
        out = {QStringLiteral("HKEY_USERS/") + QString::fromStdU16String(processUser()), sub, access};
    } else if (parent == HKEY_USERS) {
        const int cut = sub.indexOf(QLatin1Char('\\'));
        const QString user = cut < 0 ? sub : sub.left(cut);
        if (user.isEmpty())
            return false;
        out = {QStringLiteral("HKEY_USERS/") + user, cut < 0 ? QString() : sub.mid(cut + 1), access};
    } else if (parent && parent != HKEY_CLASSES_ROOT) {
        out = {parent->hive, joinKey(parent->path, sub), access};
    } else {
        return false;
    }
    return true;
}

QJsonObject hiveOf(const QJsonObject& registry, const QString& hive) { return registry.value(hive).toObject(); }

bool keyExists(const QJsonObject& hive, const QString& path) { return path.isEmpty() || hive.contains(path.toLower()); }

HKEY newKey(const HKEY__& key) { return new HKEY__(key); }

// The predefined hives are names, not opened keys.
bool isPredefined(HKEY key)
{
    const auto raw = reinterpret_cast<std::uintptr_t>(key);
    return raw >= 0x80000000u && raw <= 0x80000003u;
}

// The key a call opens or makes, checked before anything is read.
LSTATUS resolveTarget(HKEY parent, LPCWSTR subKey, REGSAM access, HKEY* result, HKEY__& key)
{
    if (!result)
        return LSTATUS(ERROR_INVALID_PARAMETER);
    return resolve(parent, subKey, access, key) ? ERROR_SUCCESS : LSTATUS(ERROR_INVALID_HANDLE);
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    HKEY__ key;
    if (const LSTATUS status = resolveTarget(parent, subKey, access, result, key))
        return status;
    std::lock_guard lock(g_mutex);
    if (!keyExists(hiveOf(load(), key.hive), key.path))
        return kNotFound;
    *result = newKey(key);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                        HKEY* result, DWORD* disposition)
{
    HKEY__ key;
    if (const LSTATUS status = resolveTarget(parent, subKey, access, result, key))
        return status;
    std::lock_guard lock(g_mutex);
    QJsonObject registry = load();
    QJsonObject hive = hiveOf(registry, key.hive);
    const bool existed = keyExists(hive, key.path);
    if (!existed) {
        // Every key on the way exists afterwards.
        QString path;
        for (const QString& part : key.path.split(QLatin1Char('\\'))) {
            path = joinKey(path, part);
            if (!hive.contains(path.toLower()))
                hive.insert(path.toLower(), QJsonObject{{"name", path}, {"values", QJsonObject()}});
        }
        registry.insert(key.hive, hive);
        if (!save(registry))
            return LSTATUS(ERROR_ACCESS_DENIED);
    }
    if (disposition)
        *disposition = existed ? 2 : 1; // REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY
    *result = newKey(key);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (!key || isPredefined(key))
        return LSTATUS(ERROR_INVALID_HANDLE);
    if (!(key->access & KEY_QUERY_VALUE))
        return LSTATUS(ERROR_ACCESS_DENIED);
    QJsonObject value;
    {
        std::lock_guard lock(g_mutex);
        const QJsonObject hive = hiveOf(load(), key->hive);
        if (!keyExists(hive, key->path))
            return kNotFound;
        value = hive.value(key->path.toLower())
                    .toObject()
                    .value(QStringLiteral("values"))
                    .toObject()
                    .value(toQString(valueName).toLower())
                    .toObject();
    }
    if (value.isEmpty())
        return kNotFound;
    const DWORD kind = DWORD(value.value(QStringLiteral("type")).toInt());
    QByteArray bytes;
    const QJsonValue stored = value.value(QStringLiteral("data"));
    switch (kind) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const QString text = stored.toString();
        bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), int((text.size() + 1) * 2));
        break;
    }
    case REG_DWORD: {
        const std::uint32_t n = std::uint32_t(stored.toDouble());
        bytes = QByteArray(reinterpret_cast<const char*>(&n), 4);
        break;
    }
    case REG_QWORD: {
        const std::uint64_t n = std::uint64_t(stored.toDouble());
        bytes = QByteArray(reinterpret_cast<const char*>(&n), 8);
        break;
    }
    default:
        bytes = QByteArray::fromHex(stored.toString().toLatin1());
    }
    if (type)
        *type = kind;
    if (!size)
        return data ? LSTATUS(ERROR_INVALID_PARAMETER) : ERROR_SUCCESS;
    const DWORD capacity = *size;
    *size = DWORD(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < DWORD(bytes.size()))
        return LSTATUS(ERROR_MORE_DATA);
    std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!key || isPredefined(key))
        return LSTATUS(ERROR_INVALID_HANDLE);
    if (!(key->access & KEY_SET_VALUE))
        return LSTATUS(ERROR_ACCESS_DENIED);
    QJsonValue stored;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const auto* text = reinterpret_cast<const char16_t*>(data);
        std::size_t n = data ? size / 2 : 0;
        while (n > 0 && text[n - 1] == 0)
            --n;
        stored = toQString(text, qsizetype(n));
        break;
    }
    case REG_DWORD:
    case REG_QWORD: {
        if (size != (type == REG_DWORD ? 4u : 8u) || !data)
            return LSTATUS(ERROR_INVALID_PARAMETER);
        std::uint64_t n = 0;
        std::memcpy(&n, data, size);
        stored = double(n);
        break;
    }
    default:
        stored = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), int(size)).toHex());
    }
    const QString name = toQString(valueName);
    std::lock_guard lock(g_mutex);
    QJsonObject registry = load();
    QJsonObject hive = hiveOf(registry, key->hive);
    if (!keyExists(hive, key->path))
        return kNotFound;
    QJsonObject entry = hive.value(key->path.toLower()).toObject();
    QJsonObject values = entry.value(QStringLiteral("values")).toObject();
    values.insert(name.toLower(), QJsonObject{{"name", name}, {"type", int(type)}, {"data", stored}});
    entry.insert(QStringLiteral("values"), values);
    if (!entry.contains(QStringLiteral("name")))
        entry.insert(QStringLiteral("name"), key->path);
    hive.insert(key->path.toLower(), entry);
    registry.insert(key->hive, hive);
    return save(registry) ? ERROR_SUCCESS : LSTATUS(ERROR_ACCESS_DENIED);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (!key)
        return LSTATUS(ERROR_INVALID_HANDLE);
    if (isPredefined(key))
        return ERROR_SUCCESS;
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenCurrentUser(REGSAM access, HKEY* result)
{
    if (!result)
        return LSTATUS(ERROR_INVALID_PARAMETER);
    *result = newKey({QStringLiteral("HKEY_USERS/") + QString::fromStdU16String(threadUser()), QString(), access});
    return ERROR_SUCCESS;
}
