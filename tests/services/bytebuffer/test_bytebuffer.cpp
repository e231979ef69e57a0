#include "profilejson.h"
#include "qtprinters.h"
#include "scriptpage.h"
#include "services/bytebuffer/bytebuffer.h"

#include "dorodaz/script/page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace {

QByteArray peer(const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(DZ_SHM_PEER), args);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QByteArray::fromHex(process.readAllStandardOutput().trimmed());
}

QByteArray logText()
{
    QFile file(dorodaz::KProfile::filePath("logs/host.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, the process maps no more than `room` bytes beyond what it has mapped.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t room)
    {
        getrlimit(RLIMIT_AS, &m_old);
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        rlim_t mapped = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                mapped = rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
        const rlimit limit{mapped + room, m_old.rlim_max};
        m_set = mapped > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_old); }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

class ByteBuffers : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(m_temp.path()));
        writeProfileJson("qmr/kcmc.json", {{"sandbox", QJsonObject{{"cefSandbox", sandboxed()}}}});
    }
    void TearDown() override { qputenv("TEMP", m_oldTemp); }
    bool sandboxed() const { return GetParam(); }

    QJsonValue newBuffer(const QJsonArray& args = {}) { return m_page.call("ByteBufferManager.create", args)["data"]; }
    QJsonValue call(const QJsonValue& buffer, const char* member, const QJsonArray& args = {})
    {
        return m_page.callOn(buffer, member, args);
    }
    // The native object behind a buffer the page holds.
    KJsApiByteBuffer* native(const QJsonValue& buffer)
    {
        dorodaz::KScriptPage* page = m_page.core().page(m_page.browserId());
        return static_cast<KJsApiByteBuffer*>(page->recordObject(buffer["id"].toInt()));
    }
    IJSByteBufferData* bytes(const QJsonValue& buffer)
    {
        void* data = nullptr;
        native(buffer)->QueryInterface(IID_IJSByteBufferData, &data);
        auto* view = static_cast<IJSByteBufferData*>(data);
        view->Release(); // the page holds the object
        return view;
    }
    QByteArray pageBytes(const QJsonValue& buffer)
    {
        const QJsonValue data = call(buffer, "data");
        EXPECT_EQ(data["$"], "b");
        return QByteArray::fromBase64(data["v"].toString().toLatin1());
    }

    ScriptPage m_page;
    QTemporaryDir m_temp;
    QByteArray m_oldTemp;
};

} // namespace

TEST_P(ByteBuffers, SizesGrowAndNeverShrink)
{
    EXPECT_EQ(call(newBuffer({QJsonObject{{"size", 100}}}), "getSize"), ok(100));
    EXPECT_EQ(call(newBuffer(), "getSize"), ok(1));
    EXPECT_EQ(call(newBuffer({"not an object"}), "getSize"), ok(1));

    const QJsonValue buffer = newBuffer({QJsonObject{{"size", 100}}});
    ASSERT_TRUE(bytes(buffer)->saveData("0123456789", 10, 90));
    const QString first = native(buffer)->blockName();
    EXPECT_EQ(call(buffer, "setSize", {50}), ok(100));
    EXPECT_EQ(call(buffer, "setSize", {"x"}), ok(100));
    EXPECT_EQ(native(buffer)->blockName(), first);
    EXPECT_EQ(call(buffer, "setSize", {200}), ok(200));
    EXPECT_NE(native(buffer)->blockName(), first);
    char back[10];
    ASSERT_TRUE(bytes(buffer)->loadData(back, 10, 90));
    EXPECT_EQ(QByteArray(back, 10), "0123456789");

    // Writing past the end grows the block first.
    ASSERT_TRUE(bytes(buffer)->saveData("abcdefghij", 10, 195));
    EXPECT_EQ(bytes(buffer)->getBufferSize(), 205);
    EXPECT_EQ(bytes(buffer)->reserve(10), 205);
}

TEST_P(ByteBuffers, DataReachesThePageAndAnotherProcess)
{
    const QJsonValue buffer = newBuffer({QJsonObject{{"size", 16}}});
    ASSERT_TRUE(bytes(buffer)->saveData("shared bytes", 12, 0));
    const QByteArray expected = QByteArray("shared bytes") + QByteArray(4, '\0');
    EXPECT_EQ(pageBytes(buffer), expected);
    EXPECT_EQ(pageBytes(buffer), expected); // a second value of the same block

    const QString name = native(buffer)->blockName();
    EXPECT_EQ(peer({sandboxed() ? "readfile" : "read", name}), expected);

    // After growth the old name is gone with its block; the new one carries the bytes.
    EXPECT_EQ(call(buffer, "setSize", {1 << 20}), ok(1 << 20));
    int exitCode = 0;
    peer({sandboxed() ? "readfile" : "read", name}, &exitCode);
    EXPECT_NE(exitCode, 0);
    const QByteArray grown = peer({sandboxed() ? "readfile" : "read", native(buffer)->blockName()});
    EXPECT_EQ(grown.size(), 1 << 20);
    EXPECT_TRUE(grown.startsWith("shared bytes"));
}

TEST_P(ByteBuffers, FailedGrowthKeepsTheBlock)
{
    const QJsonValue buffer = newBuffer({QJsonObject{{"size", 8}}});
    ASSERT_TRUE(bytes(buffer)->saveData("keep me!", 8, 0));
    const QString name = native(buffer)->blockName();
    // More than a page may hold.
    EXPECT_EQ(call(buffer, "setSize", {INT_MAX}), failed(3, "buffer is null"));
    EXPECT_EQ(native(buffer)->blockName(), name);
    EXPECT_EQ(call(buffer, "getSize"), ok(8));
    EXPECT_EQ(pageBytes(buffer), "keep me!");
    EXPECT_TRUE(logText().contains("byte buffers of the page would pass 1073741824 bytes"));
    // A buffer asked for with more is refused at its creation.
    EXPECT_EQ(m_page.call("ByteBufferManager.create", {QJsonObject{{"size", INT_MAX}}}),
              failed(3, "byte buffers too large: a page may hold 1073741824 bytes in all"));
}

// A buffer answered holds its block at once; a page holds at most so many, and gives them back
// when it goes. Blocks in shared memory keep no descriptor.
TEST_P(ByteBuffers, APageHoldsAtMostItsBuffersAndNoDescriptorForThem)
{
    const int before = openDescriptors();
    std::vector<QJsonValue> held;
    for (int i = 0; i < KByteBufferQuota::kMostBuffers; ++i) {
        held.push_back(newBuffer({QJsonObject{{"size", 64}}}));
        ASSERT_FALSE(native(held.back())->blockName().isEmpty()) << i;
    }
    if (!sandboxed()) {
        EXPECT_LE(openDescriptors(), before + 2);
    }
    EXPECT_EQ(m_page.call("ByteBufferManager.create", {QJsonObject{{"size", 64}}}),
              failed(3, "too many byte buffers: a page may hold 1024"));
    EXPECT_EQ(call(held.front(), "getSize"), ok(64));
    EXPECT_EQ(pageBytes(held.back()), QByteArray(64, '\0'));

    m_page.close();
    ScriptPage next;
    EXPECT_TRUE(next.call("ByteBufferManager.create", {QJsonObject{{"size", 64}}})["success"].toBool());
}

TEST_P(ByteBuffers, AGrowthThatCannotReadTheOldBytesMakesNoNewBlock)
{
    // A large block whose bytes were never looked at: no view of it is mapped yet.
    constexpr int kLarge = 512 << 20;
    const QJsonValue buffer = newBuffer({QJsonObject{{"size", kLarge}}});
    ASSERT_EQ(call(buffer, "getSize"), ok(kLarge));
    const QString name = native(buffer)->blockName();
    const int logged = logText().size();
    {
        const AddressSpaceLimit limit(kLarge / 2);
        ASSERT_TRUE(limit.set());
        EXPECT_EQ(call(buffer, "setSize", {kLarge + 1}), failed(3, "buffer is null"));
    }
    const QByteArray added = logText().mid(logged);
    EXPECT_TRUE(added.contains("func: KJsApiByteBuffer::ensureSharedMemory, error: memory copy fail, erros: 22"))
        << added.constData();
    EXPECT_FALSE(added.contains("create share memory")) << added.constData();
    EXPECT_EQ(native(buffer)->blockName(), name);
}

TEST_P(ByteBuffers, BadRangesAreRefusedAndLogged)
{
    const QJsonValue buffer = newBuffer({QJsonObject{{"size", 100}}});
    IJSByteBufferData* data = bytes(buffer);
    char scratch[16] = {};
    EXPECT_FALSE(data->loadData(scratch, 0, 0));
    EXPECT_TRUE(logText().contains("func: KJsApiByteBuffer::loadData, error: input value error"));
    EXPECT_FALSE(data->saveData(scratch, 4, -1));
    EXPECT_TRUE(logText().contains("func: KJsApiByteBuffer::saveData, error: input value error"));
    EXPECT_FALSE(data->saveData(scratch, 16, INT_MAX - 8));
    EXPECT_FALSE(data->loadData(nullptr, 4, 0));
    EXPECT_EQ(data->getBufferSize(), 100);
    void* pointer = nullptr;
    EXPECT_TRUE(data->getData(&pointer));
    EXPECT_NE(pointer, nullptr);
}

TEST_P(ByteBuffers, GrowingManyTimesKeepsDescriptorsAndFilesBounded)
{
    const QJsonValue buffer = newBuffer();
    call(buffer, "getSize");
    const int before = openDescriptors();
    for (int size = 2; size <= 200; ++size)
        ASSERT_EQ(call(buffer, "setSize", {size * 100}), ok(size * 100));
    EXPECT_LE(openDescriptors(), before + 1);
    EXPECT_EQ(QDir(m_temp.path()).entryList(QDir::Files | QDir::Hidden).size(), sandboxed() ? 1 : 0);
    // A page's bytes are its user's alone, in a temporary folder that other users may share.
    for (const QString& name : QDir(m_temp.path()).entryList(QDir::Files | QDir::Hidden)) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(m_temp.filePath(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
    }
}

// The count and the bytes of each page, on limits small enough to reach.
TEST(ByteBufferQuota, CountsEachPageApart)
{
    KByteBufferQuota quota(2, 100);
    const std::int64_t one = 1;
    const std::int64_t two = 2;
    QString refusal;
    EXPECT_TRUE(quota.add(one, 60, refusal));
    EXPECT_FALSE(quota.add(one, 41, refusal));
    EXPECT_EQ(refusal, "byte buffers too large: a page may hold 100 bytes in all");
    EXPECT_TRUE(quota.add(two, 100, refusal)); // another page's share is its own
    EXPECT_TRUE(quota.add(one, 40, refusal));
    EXPECT_FALSE(quota.add(one, 0, refusal));
    EXPECT_EQ(refusal, "too many byte buffers: a page may hold 2");

    EXPECT_FALSE(quota.resize(one, 40, 41)); // growth past the bytes changes nothing
    EXPECT_TRUE(quota.resize(one, 40, 10));
    EXPECT_TRUE(quota.resize(one, 10, 40));
    quota.remove(one, 60);
    EXPECT_TRUE(quota.add(one, 60, refusal));
    EXPECT_FALSE(quota.add(one, 1, refusal));
    quota.remove(one, 60);
    quota.remove(one, 40);
    EXPECT_TRUE(quota.add(one, 100, refusal));
}

INSTANTIATE_TEST_SUITE_P(BothModes, ByteBuffers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TempFile" : "SharedMemory"; });

TEST(SharedMemory, BlocksOfAnotherProcessGoWhenItExits)
{
    const QString name = QUuid::createUuid().toString();
    int exitCode = 1;
    peer({"create", name}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<const WCHAR*>(name.utf16())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A block kept in a temporary file goes with the process too.
    QTemporaryDir temp;
    const QString file = temp.filePath(name);
    peer({"createfile", file}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_FALSE(QFile::exists(file));
}

// Blocks left by a process that was killed go at the next start; those of a live process stay.
TEST(SharedMemory, LeftoverBlocksOfADeadProcessAreRemoved)
{
    const auto wide = [](const QString& name) { return reinterpret_cast<const WCHAR*>(name.utf16()); };
    const QString dead = QUuid::createUuid().toString();
    int exitCode = 0;
    peer({"die", dead}, &exitCode);
    HANDLE left = OpenFileMappingW(FILE_MAP_READ, FALSE, wide(dead));
    ASSERT_NE(left, nullptr) << "the killed process left no block";
    CloseHandle(left);

    const QString alive = QUuid::createUuid().toString();
    QProcess holder;
    holder.start(QStringLiteral(DZ_SHM_PEER), {"hold", alive});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    const QString own = QUuid::createUuid().toString();
    HANDLE mine = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wide(own));
    ASSERT_NE(mine, nullptr);

    EXPECT_GE(win32::removeLeftoverMappings(), 1);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, wide(dead)), nullptr);
    for (const QString& kept : {alive, own}) {
        HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, wide(kept));
        EXPECT_NE(h, nullptr) << kept.toStdString();
        if (h)
            CloseHandle(h);
    }
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    CloseHandle(mine);
}

TEST(SharedMemory, MappingsFailWhereMemoryOrBoundsDoNot)
{
    // A terabyte cannot be backed: creation fails at once.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0x100, 0, u"dz-test-huge"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 101), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x10000, 1), nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 100);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
}

TEST(SharedMemory, HeaderWidthsAndTheCursor)
{
    KSharedMemoryWrapper narrow(2);
    narrow.setName(QUuid::createUuid().toString());
    ASSERT_TRUE(narrow.create(70002, KSharedMemoryWrapper::ReadWrite));
    ASSERT_TRUE(narrow.setDataSize(70000));
    KSharedMemoryWrapper reader(2);
    reader.setName(narrow.name());
    ASSERT_TRUE(reader.open(KSharedMemoryWrapper::ReadWrite));
    EXPECT_EQ(reader.readDataSize(), 4464);

    KSharedMemoryCommon block(QUuid::createUuid().toString());
    ASSERT_TRUE(block.create(96, KSharedMemoryWrapper::ReadWrite)); // a mapping of 100 bytes
    EXPECT_EQ(block.size(), 96);
    EXPECT_EQ(static_cast<char*>(block.data()) - static_cast<const char*>(block.KSharedMemoryWrapper::constData()), 4);
    KSharedMemoryCommon other(block.name());
    ASSERT_TRUE(other.open(KSharedMemoryWrapper::ReadWrite));
    EXPECT_EQ(other.size(), 96);

    std::memcpy(static_cast<char*>(block.data()), "abcd", 4);
    std::memcpy(static_cast<char*>(block.data()) + 50, "wxyz", 4);
    char out[50];
    EXPECT_EQ(block.read(out, 50, -1), 50); // from the first data byte
    EXPECT_EQ(QByteArray(out, 4), "abcd");
    EXPECT_EQ(block.read(out, 4, -1), 4); // the cursor moved on by 50
    EXPECT_EQ(QByteArray(out, 4), "wxyz");
    // Writes stop at the end of the mapping.
    EXPECT_EQ(block.write("0123456789abcdefghij", 20, 95), 5);
    EXPECT_EQ(block.write("xy", 2, 100), 0);
    // A count of the whole range reads what the block holds from there.
    EXPECT_EQ(block.readBytes(INT_MAX, 90), block.readBytes(10, 90));
    EXPECT_EQ(block.readBytes(INT_MAX, 0).size(), 100);
    EXPECT_EQ(block.readBytes(INT_MAX, 100), QByteArray());
    EXPECT_FALSE(block.create(INT_MAX - 3, KSharedMemoryWrapper::ReadWrite));
}

TEST(SharedMemory, SizeFieldOfEachHeaderWidth)
{
    const struct
    {
        std::int32_t width;
        std::int32_t size;
        bool written;
        std::int32_t readBack; // -1: a second object cannot open the block
    } cases[] = {
        {1, 300, true, 44},                          // the low 8 bits, read unsigned
        {2, 70000, true, 4464},                      // the low 16 bits
        {2, 40000, true, -1},                        // read back sign-extended: negative
        {4, 100, true, 100},    {8, 100, true, 100}, // the first 4 bytes of the field
        {3, 100, false, -1},                         // a width the field does not know
    };
    for (const auto& c : cases) {
        KSharedMemoryWrapper writer(c.width);
        writer.setName(QUuid::createUuid().toString());
        ASSERT_TRUE(writer.create(c.width + c.size, KSharedMemoryWrapper::ReadWrite)) << c.width;
        EXPECT_EQ(writer.setDataSize(c.size), c.written) << c.width;
        EXPECT_EQ(writer.readDataSize(), c.size) << c.width; // known from its own size, not read

        KSharedMemoryWrapper reader(c.width);
        reader.setName(writer.name());
        EXPECT_EQ(reader.open(KSharedMemoryWrapper::ReadWrite), c.readBack >= 0) << c.width << " " << c.size;
        EXPECT_EQ(reader.isValid(), c.readBack >= 0);
        if (c.readBack >= 0) {
            EXPECT_EQ(reader.readDataSize(), c.readBack) << c.width;
            EXPECT_EQ(reader.size(), c.readBack + c.width) << c.width;
        }
    }
}

TEST(SharedMemory, WholeViewOfBlocksThatAreNotReadWrite)
{
    for (const std::uint32_t mode : {0u, 2u}) {
        KSharedMemoryWrapper block(4);
        block.setName(QUuid::createUuid().toString());
        ASSERT_TRUE(block.create(100, mode)) << mode;
        EXPECT_NE(block.constData(), nullptr) << mode;
        EXPECT_FALSE(block.setDataSize(10)) << mode; // a read-only mapping takes no writes
    }
    KSharedMemoryWrapper readOnly(4);
    readOnly.setName(QUuid::createUuid().toString());
    ASSERT_TRUE(readOnly.create(100, KSharedMemoryWrapper::ReadOnly));
    EXPECT_EQ(readOnly.data(), nullptr);
}

TEST(SharedMemory, ReadsAndWritesFarIntoALargeBlock)
{
    constexpr std::int32_t kData = 12 << 20; // more than one window
    KSharedMemoryCommon block(QUuid::createUuid().toString());
    ASSERT_TRUE(block.create(kData, KSharedMemoryWrapper::ReadWrite));
    auto* whole = static_cast<unsigned char*>(block.KSharedMemoryWrapper::data());
    ASSERT_NE(whole, nullptr);
    for (std::int32_t i = 0; i < kData + 4; i += 4093)
        whole[i] = static_cast<unsigned char>(i % 251);
    const auto expected = [&](std::int32_t position, std::int32_t count) {
        return QByteArray(reinterpret_cast<const char*>(whole) + position, count);
    };
    // Positions off the granularity, in a window, past it, back before it, and at the end.
    for (const std::int32_t position : {70000, 65536 * 3 + 5, 11 << 20, 70000 - 4093, 4})
        EXPECT_EQ(block.readBytes(8192, position), expected(position, 8192)) << position;
    EXPECT_EQ(block.readBytes(100, kData + 4 - 10), expected(kData + 4 - 10, 10));

    EXPECT_EQ(block.write("far", 3, 11 << 20), 3);
    EXPECT_EQ(expected(11 << 20, 3), "far");
    EXPECT_EQ(block.write(nullptr, 2, 70000), 2);
    EXPECT_EQ(expected(70000, 2), QByteArray(2, '\0'));
}
