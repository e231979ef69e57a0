#pragma once
// The cloud file dialog as the host defines it: an add-on makes one through its export
// "CreateCfdInputBoxProxy"; callers initialise it with text parameters, run it, and read the
// results and chosen files.

#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class KCfdInputBoxBase
{
public:
    virtual ~KCfdInputBoxBase() = default;
    virtual void reserved0() {}
    virtual void reserved1() {}
    // `results` stays the caller's; the dialog fills it before exec returns.
    virtual void init(void* owner, void* context, const QMap<QString, QString>& params, QMap<QString, QString>& results,
                      bool modeless) = 0;
    virtual void setPalette(const QPalette& palette) = 0;
    virtual void setUseSystemFrame(bool use) = 0;
    virtual void reserved2() {}
    virtual int exec(QStringList& files, QWidget* parent, bool openMode, const std::function<void()>& done) = 0;
};

using CreateCfdInputBoxProxyFunction = KCfdInputBoxBase* (*)();
