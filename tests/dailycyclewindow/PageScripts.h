#pragma once

#include "dailycyclewindow/DailyCycleWebView.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quenmira::testing {

// How long a test waits for the page: loading, a script's result, a value it shows.
constexpr int pageTimeoutMs = kStepTimeoutMs;

// Runs a script in the page and waits for its result.
inline QVariant js(DailyCycleWebView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.view()->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, pageTimeoutMs))
        qWarning("script did not finish: %s", qPrintable(script.left(80)));
    return result;
}

} // namespace quenmira::testing
