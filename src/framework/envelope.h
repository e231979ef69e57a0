#pragma once
// The answers a member writes into its result value, and small helpers several objects share.

#include "values/kjsvariant.h"

#include <QVariant>

class QWidget;

// {"success": false, "code": code, "msg": msg}; returns S_FALSE.
HRESULT setJsErrorResult(KJSVariant* result, std::int32_t code, const QString& msg);
// {"success": true, "data": data, "msg": msg}; a promise answers as itself and one of the
// library's script objects is wrapped so that script receives it. Returns S_OK.
HRESULT setJsSuccessResult(KJSVariant* result, const KJSVariant& data, const QString& msg);
// The same, taking the value over instead of copying it.
HRESULT setJsSuccessResult(KJSVariant* result, KJSVariant&& data, const QString& msg);
HRESULT setJsSuccessResultQVariant(KJSVariant* result, const QVariant& data, const QString& msg);
HRESULT setJsSuccessResultObject(KJSVariant* result, IUnknown* data, const QString& msg);
// Answers with a promise rejected at once; writes nothing without a promise service. Returns S_FALSE.
HRESULT rejectWithPromise(const CallerContext* caller, KJSVariant* result, const QString& message);

// A pixel value divided by the host's interface scale, truncated toward zero.
std::int32_t dpiUnscaled(std::int32_t value);
// The Qt widget of a native window, or of its nearest ancestor that has one.
QWidget* widgetFromWindowHandle(HWND handle);
