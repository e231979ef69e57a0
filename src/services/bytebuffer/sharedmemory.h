#pragma once
// Named blocks of shared memory: a file mapping (in memory, or over a file in the temporary
// folder) that starts with a size field and is read and written through a moving view window.

#include "win32/mapping.h"

#include <QByteArray>
#include <QString>

class IKSharedMemoryWrapper
{
public:
    virtual ~IKSharedMemoryWrapper() = default;
    virtual void setName(const QString& name) = 0;
    virtual QString name() const = 0;
    virtual void setNativeName(const QString& name) = 0;
    virtual QString nativeName() const = 0;
    virtual bool create(std::int32_t size, std::uint32_t mode) = 0;
    virtual std::int32_t size() const = 0;
    virtual bool open(std::uint32_t mode) = 0;
    virtual bool isValid() const = 0;
    virtual bool close() = 0;
    virtual void* data() = 0;
    virtual const void* constData() = 0;
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
    virtual std::int32_t headerSize() const = 0;
    virtual std::int32_t readDataSize() = 0;
    virtual bool setDataSize(std::int32_t size) = 0;
    virtual QByteArray readBytes(std::int32_t count, std::int32_t position) = 0;
    virtual std::int32_t read(void* destination, std::int32_t count, std::int32_t position) = 0;
    virtual std::int32_t write(const void* source, std::int32_t count, std::int32_t position) = 0;
};

class KSharedMemoryWrapper : public IKSharedMemoryWrapper
{
public:
    enum AccessMode : std::uint32_t { ReadOnly = 0, ReadWrite = 1 };

    explicit KSharedMemoryWrapper(std::int32_t headerWidth);
    ~KSharedMemoryWrapper() override;
    KSharedMemoryWrapper(const KSharedMemoryWrapper&) = delete;
    KSharedMemoryWrapper& operator=(const KSharedMemoryWrapper&) = delete;

    void setName(const QString& name) override { m_name = name; }
    QString name() const override { return m_name; }
    void setNativeName(const QString& name) override { setName(name); }
    QString nativeName() const override { return name(); }
    bool create(std::int32_t size, std::uint32_t mode) override;
    std::int32_t size() const override { return m_totalSize; }
    bool open(std::uint32_t mode) override;
    bool isValid() const override { return m_mapping != nullptr; }
    bool close() override;
    void* data() override;
    const void* constData() override;
    int error() const override { return 0; }
    QString errorString() const override { return {}; }
    std::int32_t headerSize() const override { return m_headerWidth; }
    std::int32_t readDataSize() override;
    bool setDataSize(std::int32_t size) override;
    QByteArray readBytes(std::int32_t count, std::int32_t position) override;
    std::int32_t read(void* destination, std::int32_t count, std::int32_t position) override;
    std::int32_t write(const void* source, std::int32_t count, std::int32_t position) override;

    void setUseTempFile(bool use) { m_useTempFile = use; }
    // Gives the mapping handle to the caller, who closes it; the window view stays.
    HANDLE takeHandle();
    void unmapWholeView();
    void closeHandle();
    DWORD lastError() const { return m_lastError; }

private:
    struct Window
    {
        std::int32_t start = 0;
        std::int32_t end = 0;
        void* base = nullptr;
    };

    QString tempFilePath() const;
    void* wholeView();
    // The place of a range, with -1 read as the cursor and the count cut at the end.
    void* rangeAt(std::int32_t& position, std::int32_t& count);
    void* mapWindow(std::int32_t position, std::int32_t& count);
    bool mapViewWindow(std::int32_t position, std::int32_t length);
    void unmapWindow();
    void closeFile();
    std::uint32_t viewAccess() const { return m_mode != ReadOnly ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ; }

    std::uint32_t m_mode = ReadOnly;
    std::int32_t m_headerWidth;
    HANDLE m_mapping = nullptr;
    HANDLE m_file = nullptr; // the temporary file under the mapping, closed with it
    QString m_name;
    std::int32_t m_cursor;
    bool m_useTempFile = false;
    Window m_window;
    std::int32_t m_totalSize = 0;
    void* m_wholeView = nullptr;
    DWORD m_lastError = 0;
};

// A block whose 4-byte header holds its data size; its size and data leave the header out.
class KSharedMemoryCommon : public KSharedMemoryWrapper
{
public:
    static constexpr std::int32_t kHeader = 4;
    explicit KSharedMemoryCommon(const QString& name);

    bool create(std::int32_t size, std::uint32_t mode) override;
    std::int32_t size() const override { return KSharedMemoryWrapper::size() - kHeader; }
    bool open(std::uint32_t mode) override;
    void* data() override;
    const void* constData() override;
};
