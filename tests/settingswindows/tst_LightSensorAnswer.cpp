// The daily-cycle page, the Ambient Light tab and the diagnostics report give one answer to "does
// this computer have a light sensor", in either mode and after the mode changes.

#include "settingswindows/dailycyclebridge/PageBridgeRig.h"

#include "settingswindows/advancedsettings/AmbientLightSettingsModel.h"
#include "settingswindows/advancedsettings/DiagnosticsModel.h"

#include <QTest>

using namespace quenmira;
using namespace quenmira::test;
using namespace std::chrono_literals;

namespace {

enum class Answer { noSensorSystem, oneSensor };

AmbientLightProviderResult result(Answer answer)
{
    return answer == Answer::oneSensor
        ? AmbientLightProviderResult::sensors({{QStringLiteral("iio:0"), QStringLiteral("Front sensor"), 5.0}})
        : AmbientLightProviderResult::unsupported();
}

// What each window says about the sensor now.
struct Answers {
    bool page;        // the page's room-light row says there is no sensor
    bool tab;         // the tab shows its no-sensor notice
    bool diagnostics; // the report's sensor line says there is none
};

Answers answers(PageBridgeRig &rig)
{
    const QJsonObject ambient =
        rig.coordinator->payloads().configurationPayload()[QStringLiteral("ambientLight")].toObject();
    AmbientLightSettingsModel tab(*rig.state, rig.cycle, rig.flow);
    const auto notice = tab.missingSensorNotice();
    DiagnosticsModel diagnostics(*rig.state, rig.cycle, nullptr, nullptr, {});
    const QStringList lines = diagnostics.report().split(QLatin1Char('\n'));
    const bool reportSaysNone = lines.contains(QStringLiteral("Ambient sensor: Not supported on this computer"));
    return {!ambient[QStringLiteral("available")].toBool(),
            notice.has_value() && notice->title == QStringLiteral("No light sensor on this computer"), reportSaysNone};
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestLightSensorAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The sensor is learned from the start-up probe in Manual mode (nothing is polled there), or
    // from polling in Automatic mode before the user switches to Manual.
    void oneAnswer_data()
    {
        QTest::addColumn<int>("startMode");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("noSensor");
        QTest::newRow("manual, probe finds no sensor system")
            << int(ComfortMode::manual) << Answer::noSensorSystem << true;
        QTest::newRow("manual, probe finds a sensor") << int(ComfortMode::manual) << Answer::oneSensor << false;
        QTest::newRow("automatic then manual, no sensor system")
            << int(ComfortMode::automatic) << Answer::noSensorSystem << true;
        QTest::newRow("automatic then manual, a sensor")
            << int(ComfortMode::automatic) << Answer::oneSensor << false;
    }
    void oneAnswer()
    {
        QFETCH(int, startMode);
        QFETCH(Answer, answer);
        QFETCH(bool, noSensor);
        PageBridgeRig rig{ComfortMode(startMode)};
        if (ComfortMode(startMode) == ComfortMode::manual)
            rig.cycle.probeAmbientLightSensor();
        QVERIFY(rig.ambient->answer(result(answer)));
        rig.scheduler.advance(10ms);

        const auto check = [&](const char *when) {
            const Answers now = answers(rig);
            const QByteArray where = QByteArray(when) + " page " + QByteArray::number(now.page) + " tab "
                + QByteArray::number(now.tab) + " diagnostics " + QByteArray::number(now.diagnostics);
            QVERIFY2(now.page == noSensor && now.tab == noSensor && now.diagnostics == noSensor, where.constData());
        };
        check("first");
        if (QTest::currentTestFailed())
            return;
        if (ComfortMode(startMode) == ComfortMode::automatic) {
            rig.state->setComfortMode(ComfortMode::manual);
            rig.scheduler.advance(10ms);
            QCOMPARE(rig.cycle.ambientLightSnapshot().status, AmbientLightStatus::inactive);
            check("after switching to Manual");
        }
    }
};

QTEST_GUILESS_MAIN(TestLightSensorAnswer)
#include "tst_LightSensorAnswer.moc"
