#include "dorodaz/plugins/kplugin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

KPlugin::KPlugin(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent), m_name(name), m_folder(QDir::cleanPath(folder)), m_timer(new QTimer(this))
{
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!step(true))
            m_timer->stop();
    });
    QFile description(m_folder + QStringLiteral("/plugin.json"));
    if (description.open(QIODevice::ReadOnly))
        m_description = QJsonDocument::fromJson(description.readAll()).object().toVariantMap();
}

KPlugin::State KPlugin::load(quint32 option, quint32 mode)
{
    // An option or mode this host does not know starts nothing.
    if ((option != LoadOnce && option != Reload && option != 2 && option != 4) ||
        (mode != Background && mode != AtOnce))
        return m_state;
    if (m_state == Loading)
        return Loading;
    if (m_state == Ready && option != Reload)
        return Ready;
    if (!begin())
        return m_state;
    if (mode == AtOnce) {
        while (step(false)) {
        }
        return m_state;
    }
    m_timer->start();
    return Loading;
}

void KPlugin::cancelLoad()
{
    if (m_state != Loading)
        return;
    m_timer->stop();
    end(NotLoaded, false);
    emit loadCanceled();
}

bool KPlugin::begin()
{
    m_pending.clear();
    m_total = m_received = 0;
    if (m_description.isEmpty()) {
        m_state = LoadFailed;
        return false;
    }
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        m_pending.append(it.next());
        m_total += it.fileInfo().size();
    }
    m_pending.sort();
    m_state = Loading;
    return true;
}

bool KPlugin::step(bool notify)
{
    if (m_state != Loading)
        return false;
    if (m_pending.isEmpty()) {
        end(Ready, notify);
        return false;
    }
    QFile file(m_pending.takeFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        end(LoadFailed, notify);
        return false;
    }
    m_received += file.readAll().size();
    if (notify)
        emit loadProgress(m_total, m_received);
    return true;
}

void KPlugin::end(State state, bool notify)
{
    m_state = state;
    m_pending.clear();
    if (!notify)
        return;
    if (state == Ready)
        emit loadSuccess();
    else if (state == LoadFailed)
        emit loadFailed();
}

QVariant KPlugin::getProp(const char* name) const
{
    const QString key = QString::fromUtf8(name);
    if (key == QLatin1String("name"))
        return m_name;
    if (key == QLatin1String("path"))
        return QDir::toNativeSeparators(m_folder);
    return m_description.value(key);
}

QString KPlugin::below(const QString& folder, const QString& relativePath) const
{
    const QString base = m_folder + QLatin1Char('/') + folder;
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + QDir::fromNativeSeparators(relativePath));
    if (path != base && !path.startsWith(base + QLatin1Char('/')))
        return {};
    return QDir::toNativeSeparators(path);
}

QString KPlugin::resourceFilePath(const QString& relativePath) const
{
    return below(QStringLiteral("resources"), relativePath);
}

QString KPlugin::frameworkFilePath(const QString& relativePath) const
{
    return below(QStringLiteral("framework"), relativePath);
}
