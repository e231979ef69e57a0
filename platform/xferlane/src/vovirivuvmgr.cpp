/*
 * Gathers a download's settings through chained setters, then holds them under a fresh id until a
 * task claims them. createTask stores them and VOvirivuvTask::attach takes them out through
 * takeParams, both under one mutex, so an id serves one task. Values are not checked here;
 * VOvirivuvTask::run judges them.
 */
#include "xferlane/vovirivuv.h"

VOvirivuvParams& VOvirivuvParams::setUrl(const QString& url)
{
    m_url = url;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setSavePath(const QString& path)
{
    m_savePath = path;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setSaveTarget(SaveTarget target)
{
    m_saveTarget = std::move(target);
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setOperation(Operation operation)
{
    m_operation = operation;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setPriority(Priority priority)
{
    m_priority = priority;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setTag(const QString& tag)
{
    m_tag = tag;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setEnableSSL(bool enable)
{
    m_enableSSL = enable;
    return *this;
}

// Appends without looking for the name: given twice, both pairs stay, and the later value wins
// when Transfer::start sets them in order.
VOvirivuvParams& VOvirivuvParams::setHeader(const QString& name, const QString& value)
{
    m_headers.append({name, value});
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setGroup(qint64 group)
{
    m_group = group;
    return *this;
}

VOvirivuvParams& VOvirivuvParams::setIdleTimeout(int milliseconds)
{
    // Zero or less is kept as given; Transfer::start raises it to 1 ms.
    m_idleTimeout = milliseconds;
    return *this;
}

VOvirivuvMgr* VOvirivuvMgr::defaultInstance()
{
    static VOvirivuvMgr manager;
    return &manager;
}

quint64 VOvirivuvMgr::createTask(const VOvirivuvParams& params)
{
    QMutexLocker lock(&m_mutex);
    const quint64 id = ++m_lastId;
    m_pending.emplace(id, params);
    return id;
}

// An unknown or already taken id gives false and leaves `out` as it was.
bool VOvirivuvMgr::takeParams(quint64 taskId, VOvirivuvParams& out)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_pending.find(taskId);
    if (it == m_pending.end())
        return false;
    out = std::move(it->second);
    m_pending.erase(it);
    return true;
}
