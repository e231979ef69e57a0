#include "services/bytebuffer/bytebuffer.h"

#include "dorodaz/logger.h"
#include "qmr/process.h"

#include <QUuid>

#include <climits>
#include <cstring>

namespace {

enum class Level { Info, Error };

void log(Level level, const char* function, const QString& message)
{
    const QString line = QStringLiteral("func: %1, %2: %3")
                             .arg(QString::fromLatin1(function),
                                  level == Level::Info ? QStringLiteral("info") : QStringLiteral("error"), message);
    if (level == Level::Info)
        KxLoggerLite::writeInfo(L"dorodazjsapi", line.toStdWString());
    else
        KxLoggerLite::writeError(L"dorodazjsapi", line.toStdWString());
}

constexpr const char* kEnsure = "KJsApiByteBuffer::ensureSharedMemory";
constexpr int kInvalidArgument = 22; // EINVAL
constexpr int kRangeError = 34;      // ERANGE

// The block's sizes are a signed 32-bit count: a size past it is refused, never wrapped or read
// as nothing.
bool pastCount(double size) { return size > double(INT_MAX); }

// A full budget may hold buffers the page has dropped and its engine not yet collected: the engine
// is asked to collect, so that a page that drops its buffers finds room again after a turn of its
// event loop.
void collectDropped()
{
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        core->collectDropped();
}

void releaseSharedMemoryHandle(void* payload)
{
    auto* record = static_cast<KJSShareMemoryRecord*>(payload);
    if (record->name)
        SysFreeString(record->name);
    if (record->mapping)
        CloseHandle(record->mapping);
    delete record;
}

} // namespace

void KJsApiByteBufferManager::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiByteBufferManager>(list).method<&KJsApiByteBufferManager::create>(
        u"create", {param::optional(param::object)}, kDefaultFlags, VT_UNKNOWN);
}

KByteBufferQuota& KByteBufferQuota::pages()
{
    static KByteBufferQuota quota(kMostBuffers, kMostBytes);
    return quota;
}

bool KByteBufferQuota::add(std::int64_t page, qint64 bytes, QString& refusal)
{
    QMutexLocker lock(&m_mutex);
    Held& held = m_pages[page];
    if (held.buffers >= m_mostBuffers)
        refusal = QStringLiteral("too many byte buffers: a page may hold %1").arg(m_mostBuffers);
    else if (bytes > m_mostBytes - held.bytes)
        refusal = QStringLiteral("byte buffers too large: a page may hold %1 bytes in all").arg(m_mostBytes);
    else {
        ++held.buffers;
        held.bytes += bytes;
        return true;
    }
    if (held.buffers == 0)
        m_pages.erase(page);
    return false;
}

bool KByteBufferQuota::resize(std::int64_t page, qint64 from, qint64 to)
{
    QMutexLocker lock(&m_mutex);
    Held& held = m_pages[page];
    if (to > from && to - from > m_mostBytes - held.bytes)
        return false;
    held.bytes += to - from;
    return true;
}

void KByteBufferQuota::remove(std::int64_t page, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_pages.find(page);
    if (it == m_pages.end())
        return;
    it->second.bytes -= bytes;
    if (--it->second.buffers <= 0)
        m_pages.erase(it);
}

HRESULT KJsApiByteBufferManager::create(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.has(0) ? call.object(0) : ComPtr<IJSONValue>();
    if (options && pastCount(options->getDouble(QStringLiteral("size"), 0)))
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    // The block is made here, so that a buffer answered is one that holds its bytes.
    const std::int32_t size = std::max(1, options ? options->getInt(QStringLiteral("size"), 0) : 0);
    const std::int64_t page = dorodaz::pageBudgetKey(call.caller() ? *call.caller() : CallerContext::allPages());
    QString refusal;
    if (!KByteBufferQuota::pages().add(page, size, refusal)) {
        collectDropped();
        return call.fail(ErrorCode::Failed, refusal);
    }
    auto* object = new KJsApiByteBuffer;
    object->m_page = page;
    object->m_counted = true;
    object->m_charged = size;
    if (!object->ensureSharedMemory(size)) {
        object->Release();
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    }
    KJSVariant buffer;
    bindNewObject(object, CreationMode::Child, &buffer, options.get());
    if (buffer.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    return call.succeed(buffer);
}

void KJsApiByteBuffer::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiByteBuffer>(list)
        .method<&KJsApiByteBuffer::data>(u"data", {}, kDefaultFlags, VT_VARIANT)
        .method<&KJsApiByteBuffer::getSize>(u"getSize")
        .method<&KJsApiByteBuffer::setSize>(u"setSize", {param::integer});
}

HRESULT KJsApiByteBuffer::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IID_IJSByteBufferData) {
        *object = static_cast<IJSByteBufferData*>(this);
        AddRef();
        return S_OK;
    }
    return KJCExtendJsObj::QueryInterface(riid, object);
}

KJsApiByteBuffer::~KJsApiByteBuffer()
{
    if (m_counted)
        KByteBufferQuota::pages().remove(m_page, m_charged);
}

void KJsApiByteBuffer::initialize()
{
    // The creation argument is the options object given to create, when there was one.
    if (auto* options = static_cast<IJSONValue*>(const_cast<void*>(creationArg()))) {
        const ComPtr<IJSONValue> held(options);
        m_size = options->getInt(QStringLiteral("size"), 0);
    }
}

HRESULT KJsApiByteBuffer::data(MemberCall& call)
{
    if (!ensureSharedMemory(1))
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    const QString name = m_block->name();
    auto* record = new KJSShareMemoryRecord{nullptr, nullptr};
    if (!name.isEmpty())
        record->name = SysAllocString(reinterpret_cast<const OLECHAR*>(name.utf16()));
    record->mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, reinterpret_cast<const WCHAR*>(name.utf16()));
    call.result()->setHostValue(hostvt::ByteBuffer, record, &releaseSharedMemoryHandle);
    return S_OK;
}

HRESULT KJsApiByteBuffer::getSize(MemberCall& call)
{
    if (!ensureSharedMemory(1))
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    return call.succeed(m_block->size());
}

HRESULT KJsApiByteBuffer::setSize(MemberCall& call)
{
    KJSVariant& requested = call.arg(0);
    if (KJSVariant number(requested); SUCCEEDED(number.changeType(VT_R8)) && pastCount(number.variant().dblVal))
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    const std::int32_t size = SUCCEEDED(requested.changeType(VT_I4)) ? requested.variant().lVal : 0;
    if (!ensureSharedMemory(size))
        return call.fail(ErrorCode::Failed, QStringLiteral("buffer is null"));
    return call.succeed(m_block->size());
}

bool KJsApiByteBuffer::ensureSharedMemory(std::int32_t size)
{
    if (m_block && m_block->isValid()) {
        m_size = m_block->size();
        if (m_size >= size)
            return true;
    }
    // Old bytes that cannot be read cannot be carried over: no new block is made for them.
    const bool carried = m_block && m_block->isValid() && m_block->size() > 0;
    if (carried && !m_block->constData()) {
        log(Level::Error, kEnsure, QStringLiteral("memory copy fail, erros: %1").arg(kInvalidArgument));
        return false;
    }
    // The new block is made while the old one still holds the bytes, so that a growth that fails
    // loses nothing.
    const std::int32_t wanted = std::max(m_size, size);
    const qint64 charged = std::max<qint64>(m_charged, wanted);
    if (m_counted && !KByteBufferQuota::pages().resize(m_page, m_charged, charged)) {
        collectDropped();
        log(Level::Error, kEnsure,
            QStringLiteral("byte buffers of the page would pass %1 bytes").arg(KByteBufferQuota::kMostBytes));
        return false;
    }
    const qint64 chargedBefore = std::exchange(m_charged, charged);
    // A growth that fails keeps the old block, and the page is charged for it alone.
    const auto refund = [&] {
        if (m_counted)
            KByteBufferQuota::pages().resize(m_page, m_charged, chargedBefore);
        m_charged = chargedBefore;
        return false;
    };
    const QString name = QUuid::createUuid().toString();
    auto block = std::make_unique<KSharedMemoryCommon>(name);
    block->setUseTempFile(qmr::sandbox::isCefSandboxEnable());
    if (!block->create(wanted, KSharedMemoryWrapper::ReadWrite)) {
        log(Level::Info, kEnsure,
            QStringLiteral("create share memory fail, errorCode = %1, errorString: %2, key = %3")
                .arg(QString::number(block->error()), block->errorString(), name));
        return refund();
    }
    log(Level::Info, kEnsure, QStringLiteral("create share memory succeed, key = %1").arg(name));
    if (carried) {
        const std::int32_t oldSize = m_block->size();
        void* to = block->data();
        if (!to || block->size() < oldSize) {
            log(Level::Error, kEnsure,
                QStringLiteral("memory copy fail, erros: %1").arg(!to ? kInvalidArgument : kRangeError));
            return refund();
        }
        std::memcpy(to, m_block->constData(), std::size_t(oldSize));
    }
    m_block = std::move(block);
    m_size = m_block->size();
    return true;
}

bool KJsApiByteBuffer::prepareRange(const char* function, std::int32_t length, std::int32_t offset)
{
    // The block's sizes are signed 32-bit: a range past that is an input error too.
    if (length < 1 || offset < 0 || offset > INT_MAX - length) {
        log(Level::Error, function, QStringLiteral("input value error"));
        return false;
    }
    return ensureSharedMemory(offset + length) && m_block && m_block->data();
}

bool KJsApiByteBuffer::loadData(void* destination, std::int32_t length, std::int32_t offset)
{
    if (!prepareRange("KJsApiByteBuffer::loadData", length, offset) || !destination)
        return false;
    std::memcpy(destination, static_cast<const char*>(m_block->data()) + offset, std::size_t(length));
    return true;
}

bool KJsApiByteBuffer::saveData(const void* source, std::int32_t length, std::int32_t offset)
{
    if (!prepareRange("KJsApiByteBuffer::saveData", length, offset))
        return false;
    char* target = static_cast<char*>(m_block->data()) + offset;
    std::memset(target, 0, std::size_t(length));
    if (!source)
        return false;
    std::memcpy(target, source, std::size_t(length));
    return true;
}

bool KJsApiByteBuffer::getData(void** data)
{
    if (!data || !ensureSharedMemory(1))
        return false;
    *data = m_block->data();
    return *data != nullptr;
}

std::int32_t KJsApiByteBuffer::getBufferSize()
{
    ensureSharedMemory(1);
    return m_size;
}

std::int32_t KJsApiByteBuffer::reserve(std::int32_t count)
{
    ensureSharedMemory(count);
    return m_size;
}
