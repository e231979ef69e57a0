#pragma once
// ZuvEvazedazo.ByteBufferManager and its ByteBuffer child: a block of named shared memory that
// a page sizes and hands to the host, and whose bytes native code reaches through
// IJSByteBufferData.

#include "framework/jsobject.h"
#include "services/bytebuffer/sharedmemory.h"

#include "dorodaz/bytebuffer.h"

#include <memory>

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

    bool loadData(void* destination, std::int32_t length, std::int32_t offset) override;
    bool saveData(const void* source, std::int32_t length, std::int32_t offset) override;
    bool getData(void** data) override;
    std::int32_t getBufferSize() override;
    std::int32_t reserve(std::int32_t count) override;

    // The block's name, empty before there is one.
    QString blockName() const { return m_block ? m_block->name() : QString(); }

private:
    // A block of at least `size` data bytes, made or grown (keeping its bytes) as needed.
    bool ensureSharedMemory(std::int32_t size);
    // Checks a range of the page's and makes room for it.
    bool prepareRange(const char* function, std::int32_t length, std::int32_t offset);

    std::unique_ptr<KSharedMemoryCommon> m_block;
    std::int32_t m_size = 0;
};
