/*
 * Checks that the ownership mode names survive a round trip as string and as JSON, that unknown
 * input gives no value, and that effect ranges are brought within their limits.
 */
#include "core/DisplayEffectRangeSettings.h"
#include "core/DisplayLUTOwnershipMode.h"

#include <QTest>

#include <cmath>

using namespace quenmira;

class TestDisplayEngineValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownershipModeRawStrings()
    {
        QCOMPARE(rawString(DisplayLUTOwnershipMode::cooperative), QStringLiteral("cooperative"));
        QCOMPARE(rawString(DisplayLUTOwnershipMode::forceReassertion), QStringLiteral("forceReassertion"));
        for (const DisplayLUTOwnershipModeRow &row : displayLUTOwnershipModeRows) {
            const DisplayLUTOwnershipMode mode = row.mode;
            QCOMPARE(displayLUTOwnershipModeFromRawString(rawString(mode)), std::optional(mode));
            QCOMPARE(displayLUTOwnershipModeFromJson(toJson(mode)), std::optional(mode));
        }
        QVERIFY(!displayLUTOwnershipModeFromRawString(QStringLiteral("Cooperative")).has_value());
        QVERIFY(!displayLUTOwnershipModeFromRawString(QStringLiteral("force")).has_value());
        QVERIFY(!displayLUTOwnershipModeFromJson(QJsonValue(1)).has_value());
    }

    void effectRangeClamping()
    {
        // Finite values go to the nearest limit: -0.1 to 0, 1.5 to 1, and 0.7 to 0.5, the lower
        // ceiling of the third field.
        QCOMPARE((DisplayEffectRangeSettings{-0.1, 1.5, 0.7}.clamped()), (DisplayEffectRangeSettings{0, 1, 0.5}));
        // Non-finite values are not clamped but replaced by a fixed value per field, so infinity
        // gives 0.3 here rather than 1.
        QCOMPARE((DisplayEffectRangeSettings{std::nan(""), INFINITY, -INFINITY}.clamped()),
                 (DisplayEffectRangeSettings{0.3, 0.3, 0.5}));
    }
};

QTEST_GUILESS_MAIN(TestDisplayEngineValues)
#include "tst_DisplayEngineValues.moc"
