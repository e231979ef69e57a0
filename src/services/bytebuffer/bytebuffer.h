#pragma once
// ZuvEvazedazo.ByteBufferManager and its ByteBuffer child: a block of named shared memory that
// a page sizes and hands to the host, and whose bytes native code reaches through
// IJSByteBufferData.

#include "framework/jsobject.h"
#include "services/bytebuffer/sharedmemory.h"

#include "dorodaz/bytebuffer.h"

#include <QMutex>

#include <map>
#include <memory>
#include <utility>

// What the byte buffers of each page hold: how many, and their bytes. A page counts with all its
// frames and the views it opened, by its budget key (dorodaz::pageBudgetKey), taken when a buffer
// is made. A buffer counts from its creation to its end, with the size of its block (or the size
// asked for at creation, when larger).
class KByteBufferQuota
{
public:
    // The limits of every page, named in the docs.
    static constexpr int kMostBuffers = 1024;
    static constexpr qint64 kMostBytes = qint64(1) << 30;

    KByteBufferQuota(int mostBuffers, qint64 mostBytes) : m_mostBuffers(mostBuffers), m_mostBytes(mostBytes) {}
    static KByteBufferQuota& pages();

    // A new buffer of `bytes` for the page; false, counting nothing, when that passes a limit.
    bool add(std::int64_t page, qint64 bytes, QString& refusal);
    // A buffer's bytes from `from` to `to`; false, changing nothing, when that passes the limit.
    bool resize(std::int64_t page, qint64 from, qint64 to);
    void remove(std::int64_t page, qint64 bytes);

private:
    struct Held
    {
        int buffers = 0;
        qint64 bytes = 0;
    };
    QMutex m_mutex;
    int m_mostBuffers;
    qint64 m_mostBytes;
    std::map<std::int64_t, Held> m_pages;
};

class KJsApiByteBufferManager : public KJCExtendJsObj<KJsApiByteBufferManager>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.ByteBufferManager";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT create(MemberCall& call);
};

class KJsApiByteBuffer : public KJCExtendJsObj<KJsApiByteBuffer>, public IJSByteBufferData
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.ByteBufferManager.ByteBuffer";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT data(MemberCall& call);
    HRESULT getSize(MemberCall& call);
    HRESULT setSize(MemberCall& call);

    // Both interfaces share one reference count.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return KJCExtendJsObj::AddRef(); }
    ULONG Release() override { return KJCExtendJsObj::Release(); }
    void initialize() override;
    ~KJsApiByteBuffer() override;

    bool loadData(void* destination, std::int32_t length, std::int32_t offset) override;
    bool saveData(const void* source, std::int32_t length, std::int32_t offset) override;
    bool getData(void** data) override;
    std::int32_t getBufferSize() override;
    std::int32_t reserve(std::int32_t count) override;

    // The block's name, empty before there is one.
    QString blockName() const { return m_block ? m_block->name() : QString(); }

private:
    friend class KJsApiByteBufferManager;

    // A block of at least `size` data bytes, made or grown (keeping its bytes) as needed, within
    // what its page may hold.
    bool ensureSharedMemory(std::int32_t size);
    // Checks a range of the page's and makes room for it.
    bool prepareRange(const char* function, std::int32_t length, std::int32_t offset);

    std::unique_ptr<KSharedMemoryCommon> m_block;
    std::int32_t m_size = 0;
    // The budget key of the page whose quota counts this buffer, and the bytes it counts, once counted.
    std::int64_t m_page = 0;
    bool m_counted = false;
    qint64 m_charged = 0;
};
