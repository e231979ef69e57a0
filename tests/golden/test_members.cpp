// The members every object and child registers, compared with the listing in members.txt: name,
// kind, flags, return type and parameters, in order, and the library's totals.
//
// An object or child that this build does not have yet fails here by name ("not built in this
// tree"): the listing is the reference, and it is the class that is missing, not the row.

#include "account/privilege.h"
#include "cloud/ombrel/ombrelapi.h"
#include "cloud/uploadfiletask.h"
#include "framework/entry/factories.h"
#include "scriptpage.h"
#include "services/filesystem/file.h"
#include "services/settingsmanager.h"
#include "values/comptr.h"

// Children whose objects this build may not have yet.
#if __has_include("services/plugin/plugin.h")
#include "services/plugin/plugin.h"
// This macro and the two like it guard a row in children(), so a tree without the header still
// compiles and the test can report that child by its label.
#define DZ_HAS_PLUGIN_CHILD 1
#endif
#if __has_include("services/dispatch/dispatch.h")
#include "services/dispatch/dispatch.h"
#define DZ_HAS_DISPATCH_CHILD 1
#endif
#if __has_include("services/bytebuffer/bytebuffer.h")
#include "services/bytebuffer/bytebuffer.h"
#define DZ_HAS_BYTEBUFFER_CHILD 1
#endif

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// One class as the listing gives it.
struct Listed
{
    QString label;  // the script name of a top-level object, or "child Parent.member"
    QString traced; // the name given to the member tracer
    QStringList rows;
};

// Reads the listing line by line. A label in brackets starts a class, and the lines after it
// belong to that class until the next label; blank lines, lines that start with # and lines before
// the first label are skipped. A file that cannot be opened gives an empty list, which the first
// test stops on.
std::vector<Listed> readListing()
{
    QFile file(QStringLiteral(DZ_MEMBER_LISTING));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    std::vector<Listed> listing;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The mid calls cut off the marks around a name: [x] has 3 characters and mid(1, 1) gives
        // x; traced "x" has 10 and mid(8, 1) gives x.
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString label = line.mid(1, line.size() - 2);
            // The label stands in as the traced name until a traced line replaces it, so a class
            // without such a line is expected to be traced under its label.
            listing.push_back({label, label, {}});
        } else if (line.startsWith(QLatin1String("traced \"")) && line.endsWith('"') && !listing.empty())
            listing.back().traced = line.mid(8, line.size() - 9);
        else if (!listing.empty())
            listing.back().rows << line;
    }
    return listing;
}

// A type that is not in the table comes out as its hexadecimal number, such as type0x2a for 42, so
// it shows up as a difference in a row and not as a crash.
QString typeName(std::uint32_t type)
{
    static const std::map<std::uint32_t, const char*> names{
        {VT_EMPTY, "empty"}, {VT_I4, "i4"},          {VT_BSTR, "text"},       {VT_BOOL, "bool"},
        {VT_VARIANT, "any"}, {VT_UNKNOWN, "object"}, {VT_SAFEARRAY, "array"}, {VT_JSON, "json"},
    };
    const auto name = names.find(type);
    return name != names.end() ? QLatin1String(name->second) : QStringLiteral("type0x%1").arg(type, 0, 16);
}

// Writes a member in the listing's own form, which is compared character by character. A method
// open with flags 0x40 that returns a number and takes a text and an optional boolean reads:
// method open 0x40 i4 (text, bool?).
QString describe(const MemberEntry& entry)
{
    QStringList params;
    for (const MemberParam& param : entry.params) {
        // The mark for optional or rest follows the type directly, and a name comes after it in
        // quotes, as in bool? "deep". A required parameter has no mark, and one without a name
        // ends there.
        QString text = typeName(param.type);
        if (param.attribute == ParamAttribute::Optional)
            text += '?';
        else if (param.attribute == ParamAttribute::Rest)
            text += QStringLiteral("...");
        if (!param.name.empty())
            text += QStringLiteral(" \"%1\"").arg(QString::fromStdU16String(param.name));
        params << text;
    }
    const char* kind = entry.kind == MemberKind::Method   ? "method"
                       : entry.kind == MemberKind::Getter ? "getter"
                                                          : "setter";
    // No flags are written as 0 and not 0x0, the form the listing uses.
    const QString flags = entry.flags ? QStringLiteral("0x%1").arg(entry.flags, 0, 16) : QStringLiteral("0");
    // The five parts go into one arg call, so a percent sign in a member's name is not taken for a
    // placeholder.
    return QStringLiteral("%1 %2 %3 %4 (%5)")
        .arg(QLatin1String(kind), QString::fromStdU16String(entry.name), flags, typeName(entry.returnType),
             params.join(QStringLiteral(", ")));
}

const CallerContext kCaller{1, 1};

// Hears the name each class gives the tracer, and leaves the table whole.
class NameTracer final : public IJSMemberTracer
{
public:
    bool filterMembers(const char* scriptName, const CallerContext*, MemberTable*, MemberTable*) override
    {
        // Adds to the list and does not replace it, so a class that asks the tracer twice is
        // noticed.
        names << QString::fromUtf8(scriptName);
        return false;
    }
    void beforeMemberCall(const char*, const CallerContext*, const MemberEntry*) override {}

    QStringList names;
};

// Set by the fixture's constructor and cleared by its destructor. registeredBy uses it without a
// check, so it may run only inside a Members test.
NameTracer* g_tracer = nullptr;

// The rows a class registers, with the name it gave the tracer as the first line.
QStringList registeredBy(IJSExtentionObject* object)
{
    // Removes the name left by the class read before, which would otherwise appear in this one's
    // first line.
    g_tracer->names.clear();
    MemberTable table;
    // EXPECT is used because an ASSERT can stand only in a function that returns nothing. After a
    // failure the rows gathered so far are still compared.
    EXPECT_EQ(object->registerMembers(&kCaller, &table), S_OK);
    // Joins what was heard into one line: no call gives traced "", and two calls give traced "a",
    // "b". Neither matches a listing line with one name.
    QStringList rows{QStringLiteral("traced \"%1\"").arg(g_tracer->names.join(QStringLiteral("\", \"")))};
    for (const MemberEntry& entry : table.entries)
        rows << describe(entry);
    return rows;
}

template <class T> QStringList registeredByNew()
{
    // Holds the object until its rows have been read as text; nothing in the result points back
    // into it.
    const auto object = ComPtr<T>::adopt(new T);
    return registeredBy(object.get());
}

// The children, by the object and member that hand them out.
const std::map<QString, std::function<QStringList()>>& children()
{
    // The keys have to equal the labels of the listing, since registered() looks a child up by its
    // label. Most rows make a new object; Privilege has a shared instance, which is read in place
    // and not released.
    static const std::map<QString, std::function<QStringList()>> table{
        {QStringLiteral("child FileSystem.File"), &registeredByNew<KJsApiFile>},
        {QStringLiteral("child SettingsManager.settings"), &registeredByNew<KJsApiSettings>},
#ifdef DZ_HAS_PLUGIN_CHILD
        {QStringLiteral("child PluginManager.getPlugin"), &registeredByNew<KJsApiPlugin>},
#endif
#ifdef DZ_HAS_DISPATCH_CHILD
        {QStringLiteral("child DispatchManager.create"), &registeredByNew<KJsApiDispatch>},
#endif
#ifdef DZ_HAS_BYTEBUFFER_CHILD
        {QStringLiteral("child ByteBufferManager.create"), &registeredByNew<KJsApiByteBuffer>},
#endif
        {QStringLiteral("child CloudDoc.Ombrelapi"), &registeredByNew<KJsApiOmbrelapi>},
        {QStringLiteral("child CloudDoc.createUploadFileTask"), &registeredByNew<KJsApiUploadFileTask>},
        {QStringLiteral("child Account.Privilege"), [] { return registeredBy(&KJsApiPrivilege::instance()); }},
    };
    return table;
}

// Tells the two sorts of label apart. What follows it is the key in objectFactories(), so
// ZuvEvazedazo.Event is looked up as Event.
const QString kPrefix = QStringLiteral("ZuvEvazedazo.");

// No value means that there is no factory with this key. A factory that fails gives a row of text
// instead, so it is reported as a difference in that class and not as a missing one.
std::optional<QStringList> registeredByObject(const QString& key)
{
    for (const FactoryEntry& entry : objectFactories()) {
        if (QLatin1String(entry.key) != key)
            continue;
        // Keeps the object alive until registeredBy has returned.
        KJSVariant bound;
        if (entry.factory(&bound, nullptr) != S_OK || !bound.unknown())
            return QStringList{QStringLiteral("(the factory made no object)")};
        // The cast is not checked at run time, so a factory in the table has to bind an object
        // derived from KJCExtentionObjBase.
        return registeredBy(static_cast<KJCExtentionObjBase*>(bound.unknown()));
    }
    return std::nullopt;
}

// What the library registers for one listed class; nothing when this build lacks the class.
std::optional<QStringList> registered(const Listed& listed)
{
    if (listed.label.startsWith(kPrefix))
        return registeredByObject(listed.label.mid(kPrefix.size()));
    const auto child = children().find(listed.label);
    if (child == children().end())
        return std::nullopt;
    return child->second();
}

int countRows(const QStringList& rows, const std::function<bool(const QString&)>& pick)
{
    return int(std::count_if(rows.begin(), rows.end(), pick));
}

// Takes the third field between spaces, 0x40 in method open 0x40 i4 (), and compares it as a
// whole, so 0x41 does not count.
bool hasFlags0x40(const QString& row) { return row.section(' ', 2, 2) == QLatin1String("0x40"); }

class Members : public ::testing::Test
{
protected:
    // The tracer has to be in place before a class registers, as registration is when the name is
    // given.
    Members()
    {
        page.core().setMemberTracer(&tracer);
        g_tracer = &tracer;
    }
    ~Members() override
    {
        // Runs before the members are destroyed. tracer is declared after page and goes first, so
        // without this the core would be left with a pointer to a tracer that is gone.
        page.core().setMemberTracer(nullptr);
        g_tracer = nullptr;
    }

    ScriptPage page; // a fresh profile and the script core that registration asks for
    NameTracer tracer;
    const std::vector<Listed> listing = readListing();
};

// Puts the traced line first, in the same form as registeredBy, so both sides can be compared as
// one text.
QStringList expectedRows(const Listed& listed)
{
    return QStringList{QStringLiteral("traced \"%1\"").arg(listed.traced)} + listed.rows;
}

} // namespace

TEST_F(Members, TheListingHoldsThirtyOneObjectsEightChildrenAndTheLibrarysTotals)
{
    // Stops here when the listing could not be read, as the counts below would then say nothing
    // about the library.
    ASSERT_FALSE(listing.empty()) << DZ_MEMBER_LISTING;
    int objects = 0, rows = 0, flagged = 0;
    for (const Listed& listed : listing) {
        // Adds 1 for a label with the prefix and 0 for a child's; the children are counted below
        // as what remains.
        objects += listed.label.startsWith(kPrefix);
        rows += int(listed.rows.size());
        flagged += countRows(listed.rows, hasFlags0x40);
    }
    EXPECT_EQ(objects, 31);
    EXPECT_EQ(listing.size() - objects, 8u);
    EXPECT_EQ(rows, 310) << "the members of objects not built in this tree are missing";
    EXPECT_EQ(flagged, 203) << "the members of objects not built in this tree are missing";
}

// The export's objects are the listing's, in its order.
TEST_F(Members, TheExportHoldsEveryListedObjectInOrder)
{
    QStringList listed, exported;
    for (const Listed& entry : listing)
        if (entry.label.startsWith(kPrefix))
            listed << entry.label.mid(kPrefix.size());
    for (const FactoryEntry& entry : objectFactories())
        exported << QLatin1String(entry.key);
    // Compared as one text with a key on each line, so a failure shows where the order first
    // differs.
    EXPECT_EQ(exported.join('\n').toStdString(), listed.join('\n').toStdString())
        << "an object missing from the export is not built in this tree";
}

TEST_F(Members, EveryObjectAndChildRegistersItsListedMembers)
{
    // Collected over the whole listing, so that one run names all the classes that are absent and
    // still compares the rest.
    QStringList missing;
    for (const Listed& listed : listing) {
        const std::optional<QStringList> rows = registered(listed);
        if (!rows) {
            missing << listed.label;
            continue;
        }
        // The order of the rows counts too: two members that change places fail here although the
        // totals stay the same.
        EXPECT_EQ(rows->join('\n').toStdString(), expectedRows(listed).join('\n').toStdString())
            << listed.label.toStdString();
    }
    EXPECT_TRUE(missing.isEmpty()) << "not built in this tree: " << missing.join(", ").toStdString();
}

TEST_F(Members, TheLibraryRegisters310Members203WithFlags0x40)
{
    int rows = 0, flagged = 0;
    for (const Listed& listed : listing) {
        // Counts what the code registers, where the first test counts the listing. A class that is
        // not built adds nothing, so the totals then fall short.
        if (const std::optional<QStringList> registeredRows = registered(listed)) {
            rows += int(registeredRows->size()) - 1; // less the tracer's name
            flagged += countRows(*registeredRows, hasFlags0x40);
        }
    }
    EXPECT_EQ(rows, 310) << "the members of objects not built in this tree are missing";
    EXPECT_EQ(flagged, 203) << "the members of objects not built in this tree are missing";
}
