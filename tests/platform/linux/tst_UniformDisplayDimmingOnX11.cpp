// The dimming engine on a real X server: two screens, their CRTC gamma ramps, and another client
// (xrandr) changing a ramp underneath it.
#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "display/UniformDisplayDimmingController.h"
#include "support/VirtualTime.h"
#include "platform/linux/X11DisplayBackend.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace quenmira;
using namespace quenmira::testing;
using LUTStatus = UniformDisplayDimmingSnapshot::LUTStatus;

namespace {

// One 16-bit ramp step.
constexpr double kRampStep = 1.0 / 65535.0;

bool runXrandr(const QString &display, int screen, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xrandr"),
            QStringList{QStringLiteral("-display"), display, QStringLiteral("--screen"), QString::number(screen)} + args);
    return p.waitForFinished(kStepTimeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Rig {
    XvfbServer xvfb;
    std::unique_ptr<X11DisplayBackend> backend;
    VirtualScheduler scheduler;
    std::unique_ptr<UniformDisplayDimmingController> engine;
    std::vector<QuenmiraDisplay> displays;

    bool start()
    {
        if (!xvfb.isRunning())
            return false;
        backend = std::make_unique<X11DisplayBackend>(xvfb.display());
        displays = connectedDisplays(*backend);
        for (const auto &d : displays) {
            uint32_t size = 0;
            backend->gammaTableCapacity(d.id, &size);
            if (DisplayTransferTable::identity(int(size)).apply(*backend, d.id))
                return false;
        }
        X11DisplayBackend *b = backend.get();
        engine = std::make_unique<UniformDisplayDimmingController>(
            UniformDisplayDimmingConfiguration{}, [b] { return connectedDisplays(*b); },
            [b](uint32_t id) { return DisplayTransferTable::read(*b, id); },
            [b](const DisplayTransferTable &t, uint32_t id) { return t.apply(*b, id); }, scheduler, scheduler.clock(),
            nullptr);
        engine->setTableBatches([b](const std::vector<uint32_t> &ids,
                                    std::vector<DisplayTransferTableReadResult> &results) { b->readTables(ids, results); },
                                [b](const std::vector<DisplayTransferTableWrite> &writes,
                                    std::vector<DisplayTransferTableWriteResult> &results) { b->writeTables(writes, results); });
        return true;
    }
    DisplayTransferTable ramp(uint32_t id) { return *DisplayTransferTable::read(*backend, id).table; }
    LUTStatus status(uint32_t id) const
    {
        for (const auto &d : engine->snapshot().displays)
            if (d.id == id)
                return d.lutStatus;
        return LUTStatus::owned;
    }
};

} // namespace

class TestUniformDisplayDimmingOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levelsReachBothScreensAndComeBackExactly()
    {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        QCOMPARE(rig.displays.size(), size_t(2));
        rig.engine->activateComfort(0.4, 0.5);
        for (const auto &d : rig.displays) {
            const auto expected = DisplayTransferTable::identity(256).applyingChannelScales(0.75, 0.4875, 0.4875);
            QVERIFY(rig.ramp(d.id).maximumAbsoluteDifference(expected) <= kRampStep);
        }
        rig.engine->deactivateComfort();
        for (const auto &d : rig.displays)
            QCOMPARE(rig.ramp(d.id), DisplayTransferTable::identity(256));
    }

    // Cooperative: xrandr's ramp is left alone until it has stayed for a second, then the level
    // is composed onto it; removal leaves xrandr's ramp. Force: it is overwritten at the next tick.
    void anotherClientsRampIsHandledAsTheModeSays()
    {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        const uint32_t first = rig.displays.at(0).id;
        const uint32_t second = rig.displays.at(1).id;
        rig.engine->activateComfort(0.8, 0);
        rig.scheduler.advance(Duration(300));

        QVERIFY(runXrandr(rig.xvfb.display(), 0, {QStringLiteral("--output"), QStringLiteral("screen"),
                                                   QStringLiteral("--gamma"), QStringLiteral("0.8:0.8:0.8")}));
        const auto external = rig.ramp(first);
        QVERIFY(external.maximumAbsoluteDifference(DisplayTransferTable::identity(256)) > 0.01);
        // A tick sees the ramps as they were at the tick before (its reads were sent then).
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(first), LUTStatus::owned);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(first), LUTStatus::waitingForExternalStability);
        QCOMPARE(rig.status(second), LUTStatus::owned);
        rig.scheduler.advance(Duration(900));
        QCOMPARE(rig.ramp(first), external);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.status(first), LUTStatus::owned);
        QVERIFY(rig.ramp(first).maximumAbsoluteDifference(external.applyingChannelScales(0.5, 0.5, 0.5)) <= kRampStep);

        rig.engine->setLUTOwnershipMode(DisplayLUTOwnershipMode::forceReassertion);
        const auto mine = rig.ramp(second);
        QVERIFY(runXrandr(rig.xvfb.display(), 1, {QStringLiteral("--output"), QStringLiteral("screen"),
                                                   QStringLiteral("--gamma"), QStringLiteral("1.2:1.2:1.2")}));
        QVERIFY(rig.ramp(second).maximumAbsoluteDifference(mine) > 0.01);
        rig.scheduler.advance(Duration(100));
        QCOMPARE(rig.ramp(second), mine);

        rig.engine->deactivateComfort();
        QVERIFY(rig.ramp(first).maximumAbsoluteDifference(external) <= kRampStep); // the adopted base
        QCOMPARE(rig.ramp(second), DisplayTransferTable::identity(256));
    }

    // A screen switched off and on again raises RandR events: its state is set aside, then given
    // back, and the level ends on the ramp composed onto its own base.
    void screenSwitchedOffAndOnKeepsItsState()
    {
        Rig rig;
        QVERIFY2(rig.start(), qPrintable(rig.xvfb.error()));
        QObject::connect(rig.backend.get(), &X11DisplayBackend::screenParametersChanged, rig.engine.get(),
                         &UniformDisplayDimmingController::handleScreenParametersChanged);
        const uint32_t second = rig.displays.at(1).id;
        rig.engine->activateComfort(0.4, 0);
        const auto dimmed = DisplayTransferTable::identity(256).applyingChannelScales(0.75, 0.75, 0.75);

        auto changeAndRefresh = [&](const QString &how) {
            QSignalSpy changed(rig.backend.get(), &X11DisplayBackend::screenParametersChanged);
            runXrandr(rig.xvfb.display(), 1, {QStringLiteral("--output"), QStringLiteral("screen"), how});
            rig.backend->processEvents();
            QTRY_VERIFY(changed.count() > 0);
            rig.scheduler.runDue();
        };
        changeAndRefresh(QStringLiteral("--off"));
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(1));
        QCOMPARE(rig.engine->connectedDisplays().size(), size_t(1));

        changeAndRefresh(QStringLiteral("--auto"));
        QCOMPARE(rig.engine->snapshot().displays.size(), size_t(2));
        rig.scheduler.advance(Duration(1500)); // waits for a reset ramp to settle, if the server reset it
        QCOMPARE(rig.status(second), LUTStatus::owned);
        QVERIFY(rig.ramp(second).maximumAbsoluteDifference(dimmed) <= kRampStep);

        rig.engine->deactivateComfort();
        QCOMPARE(rig.ramp(second), DisplayTransferTable::identity(256));
    }
};

QTEST_GUILESS_MAIN(TestUniformDisplayDimmingOnX11)
#include "tst_UniformDisplayDimmingOnX11.moc"
