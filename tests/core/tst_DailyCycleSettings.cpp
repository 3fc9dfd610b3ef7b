/*
 * Pins the rules and default values of the daily cycle settings and the content protection
 * settings. Times are minutes of a day, 0 to 1439, and values outside that range are wrapped
 * before they are judged. A schedule is valid when the night from bedtime to wake time lasts 330
 * to 720 minutes and the evening starts strictly between wake time and bedtime. The stored names
 * of the enums must match exactly, and other input reads as no value.
 */
#include "core/ContentProtectionSettings.h"
#include "core/DailyCycleSettings.h"

#include <QJsonValue>
#include <QTest>

using namespace quenmira;

class TestDailyCycleSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isValidSchedule_data()
    {
        // The rows below cast each time to qint64 because a value's type must match its column
        // exactly; a plain int would be refused.
        QTest::addColumn<qint64>("bedtime");
        QTest::addColumn<qint64>("wake");
        QTest::addColumn<qint64>("evening");
        QTest::addColumn<bool>("valid");

        QTest::newRow("defaults") << qint64(1380) << qint64(420) << qint64(1140) << true;
        // The evening must start strictly inside the waking hours, so both ends fail: 420 is the
        // wake time and 1380 the bedtime, while 421 and 1379 pass.
        QTest::newRow("evening start at wake time") << qint64(1380) << qint64(420) << qint64(420) << false;
        QTest::newRow("evening start at bedtime") << qint64(1380) << qint64(420) << qint64(1380) << false;
        QTest::newRow("evening start one minute after wake") << qint64(1380) << qint64(420) << qint64(421) << true;
        QTest::newRow("evening start one minute before bed") << qint64(1380) << qint64(420) << qint64(1379) << true;
        QTest::newRow("evening start during the night") << qint64(1380) << qint64(420) << qint64(300) << false;
        // Night length is wake minus bedtime, wrapped into a day: 269 - 1380 = -1111, plus 1440
        // gives 329, one minute short of the lower limit. 661 - 1380 wraps to 721, one over the
        // upper limit.
        QTest::newRow("night 329 min") << qint64(1380) << qint64(269) << qint64(1140) << false;
        QTest::newRow("night 330 min") << qint64(1380) << qint64(270) << qint64(1140) << true;
        QTest::newRow("night 720 min") << qint64(1380) << qint64(660) << qint64(1140) << true;
        QTest::newRow("night 721 min") << qint64(1380) << qint64(661) << qint64(1140) << false;
        QTest::newRow("zero-length night") << qint64(420) << qint64(420) << qint64(1140) << false;
        QTest::newRow("bedtime after midnight") << qint64(60) << qint64(480) << qint64(1320) << true;
        // Measured from wake at 540, bedtime 120 comes after 1020 minutes. An evening start at 30
        // comes after 930 and is valid; one at 150 comes after 1050, already in the night.
        QTest::newRow("evening start after midnight, before bedtime") << qint64(120) << qint64(540) << qint64(30) << true;
        QTest::newRow("evening start after midnight, after bedtime") << qint64(120) << qint64(540) << qint64(150) << false;
        // 720 - 1380 wraps to 780 minutes, so this row fails for the length of its night.
        QTest::newRow("bedtime before midnight, wake after noon") << qint64(1380) << qint64(720) << qint64(1140) << false;
        // -60 wraps to 1380 and 1860 to 420, which is the default night.
        QTest::newRow("values outside a day wrap") << qint64(-60) << qint64(1860) << qint64(1140) << true;
        QTest::newRow("evening start wraps") << qint64(1380) << qint64(420) << qint64(1140 - 1440 * 3) << true;
        // 1440LL makes the product 64 bits wide; as int it would overflow before the conversion.
        QTest::newRow("huge values wrap") << qint64(1380 + 1440LL * 1000000000) << qint64(420) << qint64(1140) << true;
    }

    void isValidSchedule()
    {
        QFETCH(qint64, bedtime);
        QFETCH(qint64, wake);
        QFETCH(qint64, evening);
        QFETCH(bool, valid);
        QCOMPARE(DailyCycleSettings::isValidSchedule(bedtime, wake, evening), valid);
    }

    void defaultsHoldTheDocumentedValuesAndAreValid()
    {
        const DailyCycleSettings &d = DailyCycleSettings::defaults();
        QCOMPARE(d.mode, ComfortMode::manual);
        QCOMPARE(d.manual, (ComfortLevel{0.4, 0.0}));
        QCOMPARE(d.bedtimeMinutes, 1380);
        QCOMPARE(d.wakeTimeMinutes, 420);
        QCOMPARE(d.automaticBedtimeMinutes, 1380);
        QCOMPARE(d.automaticWakeTimeMinutes, 420);
        QCOMPARE(d.automaticEveningStartMinutes, 1140);
        QCOMPARE(d.automaticMorningCutoffMinutes, 360);
        QCOMPARE(d.automaticRampUpDurationMinutes, 180);
        QCOMPARE(d.automaticDimmingNightStrength, 0.1);
        QCOMPARE(d.automaticWarmthNightStrength, 0.55);
        QCOMPARE(d.dimming, (EveningSchedule{1140, 120, 0.4}));
        QCOMPARE(d.warmth, (EveningSchedule{1140, 120, 0.4}));
        QVERIFY(DailyCycleSettings::isValidSchedule(d.bedtimeMinutes, d.wakeTimeMinutes, d.dimming.eveningStartMinutes));
        QVERIFY(DailyCycleSettings::isValidSchedule(d.automaticBedtimeMinutes, d.automaticWakeTimeMinutes,
                                                    d.automaticEveningStartMinutes));
    }

    void equalityComparesNestedFields()
    {
        DailyCycleSettings a = DailyCycleSettings::defaults();
        DailyCycleSettings b = a;
        QVERIFY(a == b);
        b.warmth.nightStrength = 0.41;
        QVERIFY(a != b);
        b = a;
        b.manual.warmth = 0.1;
        QVERIFY(a != b);
    }

    void wrapMinutesOfDay()
    {
        QCOMPARE(DailyCycleSettings::wrapMinutesOfDay(-1), 1439);
        QCOMPARE(DailyCycleSettings::wrapMinutesOfDay(1440), 0);
        // -2940 leaves the remainder -60, and adding a day gives 1380.
        QCOMPARE(DailyCycleSettings::wrapMinutesOfDay(-1440 * 2 - 60), 1380);
        // The smallest qint64 has no positive counterpart, so wrapping must not negate it. The %
        // operator keeps the sign: the remainder is -1088, and adding 1440 gives 352.
        QCOMPARE(DailyCycleSettings::wrapMinutesOfDay(std::numeric_limits<qint64>::min()),
                 int((std::numeric_limits<qint64>::min() % 1440) + 1440));
    }

    void rawStringsAreExact()
    {
        QCOMPARE(comfortModeFromRawString(QStringLiteral("manual")), std::optional(ComfortMode::manual));
        QCOMPARE(comfortModeFromRawString(QStringLiteral("automatic")), std::optional(ComfortMode::automatic));
        QCOMPARE(comfortModeFromRawString(QStringLiteral("Automatic")), std::nullopt);
        QCOMPARE(comfortModeFromRawString(QString()), std::nullopt);
        QCOMPARE(toJson(ComfortMode::automatic), QJsonValue(QStringLiteral("automatic")));
        QCOMPARE(comfortModeFromJson(QJsonValue(QStringLiteral("manual"))), std::optional(ComfortMode::manual));
        QCOMPARE(comfortModeFromJson(QJsonValue(1)), std::nullopt);

        // Walking the tables covers a new row without a change here. The literals below pin the
        // spelling, which a round trip alone cannot do.
        for (const ActivationSensitivityRow &row : activationSensitivityRows)
            QCOMPARE(activationSensitivityFromRawString(rawString(row.sensitivity)), std::optional(row.sensitivity));
        for (const ActivationSpeedRow &row : activationSpeedRows)
            QCOMPARE(activationSpeedFromRawString(rawString(row.speed)), std::optional(row.speed));
        QCOMPARE(rawString(ActivationSensitivity::conservative), QStringLiteral("conservative"));
        QCOMPARE(rawString(ActivationSpeed::deliberate), QStringLiteral("deliberate"));
        QCOMPARE(activationSensitivityFromRawString(QStringLiteral("Balanced")), std::nullopt);
        QCOMPARE(activationSpeedFromRawString(QStringLiteral("eager")), std::nullopt);
        QCOMPARE(ContentProtectionSettings{},
                 (ContentProtectionSettings{ActivationSensitivity::balanced, 0.4, 0.0, ActivationSpeed::balanced}));
    }
};

QTEST_GUILESS_MAIN(TestDailyCycleSettings)
#include "tst_DailyCycleSettings.moc"
