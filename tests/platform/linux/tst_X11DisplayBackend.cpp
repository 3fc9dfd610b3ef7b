#include "display/DisplayTransferTable.h"
#include "display/QuenmiraDisplay.h"
#include "platform/linux/Edid.h"
#include "platform/linux/X11DisplayBackend.h"
#include "support/TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

using namespace quenmira;
using namespace quenmira::testing;

namespace {

// The float a 16-bit ramp entry reads back as.
DisplayTransferTable quantized(const DisplayTransferTable &t)
{
    auto q = [](const std::vector<float> &c) {
        std::vector<float> out(c.size());
        for (size_t i = 0; i < c.size(); ++i)
            out[i] = static_cast<float>(std::lround(static_cast<double>(c[i]) * 65535.0)) / 65535.0f;
        return out;
    };
    return DisplayTransferTable(q(t.red()), q(t.green()), q(t.blue()));
}

QByteArray sampleEdid(uint32_t serial, const char *name)
{
    QByteArray e(128, '\0');
    const unsigned char header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    for (int i = 0; i < 8; ++i)
        e[i] = char(header[i]);
    e[8] = char(0x45); // manufacturer "QNM"
    e[9] = char(0xCD);
    e[10] = char(0x34); // product 0x1234
    e[11] = char(0x12);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = char((serial >> (8 * i)) & 0xFF);
    e[18] = 1;
    e[19] = 4;
    // Display-name descriptor in the first descriptor slot.
    e[54 + 3] = char(0xFC);
    QByteArray text = QByteArray(name).left(13);
    if (text.size() < 13)
        text += '\n';
    while (text.size() < 13)
        text += ' ';
    for (int i = 0; i < 13; ++i)
        e[54 + 5 + i] = text[i];
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += static_cast<unsigned char>(e[i]);
    e[127] = char((256 - sum % 256) % 256);
    return e;
}

// Another client of the X server gives an output an EDID, as a monitor plugged in would.
bool giveEdid(const QString &display, uint32_t output, const QByteArray &edid)
{
    Display *other = XOpenDisplay(display.toLocal8Bit().constData());
    if (!other)
        return false;
    const Atom edidAtom = XInternAtom(other, RR_PROPERTY_RANDR_EDID, False);
    XRRChangeOutputProperty(other, output, edidAtom, XA_INTEGER, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(edid.constData()), edid.size());
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

// Runs xrandr against one screen. Its exit code is not checked: turning Xvfb's only output off also
// asks for a screen of size 0, which the server refuses after the output is already off.
bool runXrandr(const QString &display, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xrandr"), QStringList{QStringLiteral("-display"), display} + args);
    return p.waitForFinished(kStepTimeoutMs) && p.exitStatus() == QProcess::NormalExit;
}

} // namespace

class TestX11DisplayBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edidFields()
    {
        const auto info = parseEdid(sampleEdid(12345678, "Test Panel"));
        QVERIFY(info.has_value());
        QCOMPARE(info->vendorNumber, 0x45CDu);
        QCOMPARE(info->modelNumber, 0x1234u);
        QCOMPARE(info->serialNumber, 12345678u);
        QCOMPARE(info->monitorName, QStringLiteral("Test Panel"));
        QCOMPARE(info->uuid.size(), 36);
        QCOMPARE(info->uuid, info->uuid.toUpper());
        QCOMPARE(parseEdid(sampleEdid(12345678, "Test Panel"))->uuid, info->uuid);
        QVERIFY(parseEdid(sampleEdid(12345679, "Test Panel"))->uuid != info->uuid);
        QVERIFY(!parseEdid(sampleEdid(1, "x").left(127)).has_value());
        QByteArray bad = sampleEdid(1, "x");
        bad[1] = 0;
        QVERIFY(!parseEdid(bad).has_value());
    }

    void listsReadsAndWritesBothScreens()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        X11DisplayBackend backend(x.display());
        QVERIFY(backend.isConnected());

        const std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        // No EDID: the identity is the unit number of each screen's connector, which a mode change keeps.
        QCOMPARE(displays[0].hardwareIdentity(),
                 QStringLiteral("unit:0:0:%1").arg(X11DisplayBackend::unitNumberOf(0, QStringLiteral("screen"))));
        QCOMPARE(displays[1].hardwareIdentity(),
                 QStringLiteral("unit:0:0:%1").arg(X11DisplayBackend::unitNumberOf(1, QStringLiteral("screen"))));
        QVERIFY(displays[0].hardwareIdentity() != displays[1].hardwareIdentity());
        QCOMPARE(X11DisplayBackend::unitNumberOf(0, QStringLiteral("screen")), displays[0].unitNumber);
        QVERIFY(X11DisplayBackend::unitNumberOf(0, QStringLiteral("DP-1")) != X11DisplayBackend::unitNumberOf(0, QStringLiteral("DP-2")));
        QVERIFY(displays[0].isMain);
        QVERIFY(!displays[1].isMain);
        QVERIFY(!displays[0].adjustmentIdentity().has_value());
        QCOMPARE(displays[1].pixelWidth, 1024);
        QCOMPARE(displays[1].frame, (DisplayFrame{0, 0, 1024, 768}));
        QVERIFY(displays[0].id != displays[1].id);

        for (const QuenmiraDisplay &d : displays) {
            uint32_t capacity = 0;
            QCOMPARE(backend.gammaTableCapacity(d.id, &capacity), 0);
            QCOMPARE(capacity, 256u);
            // Xvfb starts with an uninitialised ramp: seed the identity first.
            const DisplayTransferTable base = DisplayTransferTable::identity(static_cast<int>(capacity));
            QVERIFY(!base.apply(backend, d.id).has_value());
            const auto read = DisplayTransferTable::read(backend, d.id);
            QVERIFY(read.ok());
            QCOMPARE(*read.table, base);

            const DisplayTransferTable scaled = read.table->applyingChannelScales(0.75, 0.4875, 0.15);
            QVERIFY(!scaled.apply(backend, d.id).has_value());
            const auto back = DisplayTransferTable::read(backend, d.id);
            QVERIFY(back.ok());
            QCOMPARE(*back.table, quantized(scaled));
            QVERIFY(back.table->maximumAbsoluteDifference(scaled) <= 0.5 / 65535.0);

            // A table that came from the display goes back and forth without change.
            QVERIFY(!back.table->apply(backend, d.id).has_value());
            QCOMPARE(*DisplayTransferTable::read(backend, d.id).table, *back.table);
            QVERIFY(!base.apply(backend, d.id).has_value());
            QCOMPARE(*DisplayTransferTable::read(backend, d.id).table, base);
        }
    }

    void failuresComeBackAsCodes()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        X11DisplayBackend backend(x.display());
        const std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        const uint32_t first = displays[0].id;
        const uint32_t second = displays[1].id;
        const DisplayTransferTable base = DisplayTransferTable::identity(256);

        // A ramp of the wrong size is refused by the server; the error comes back, the process lives.
        const auto wrongSize = DisplayTransferTable::identity(300).apply(backend, first);
        QVERIFY(wrongSize.has_value());
        QCOMPARE(wrongSize->kind, DisplayTransferTableError::Case::writeFailed);
        QVERIFY(wrongSize->code != 0);

        // An ID that is no display at all.
        const auto unknown = base.apply(backend, 0x1FFFFFu);
        QVERIFY(unknown.has_value());
        QCOMPARE(unknown->kind, DisplayTransferTableError::Case::writeFailed);

        // The second screen's output goes away: its writes and reads fail, the other display works.
        QSignalSpy changed(&backend, &X11DisplayBackend::screenParametersChanged);
        QVERIFY(runXrandr(x.display() + QStringLiteral(".1"), {QStringLiteral("--output"), QStringLiteral("screen"),
                                                               QStringLiteral("--off")}));
        const auto gone = base.apply(backend, second);
        QVERIFY(gone.has_value());
        QCOMPARE(gone->kind, DisplayTransferTableError::Case::writeFailed);
        QCOMPARE(DisplayTransferTable::read(backend, second).error->kind, DisplayTransferTableError::Case::readFailed);
        QVERIFY(!base.apply(backend, first).has_value());
        QVERIFY(DisplayTransferTable::read(backend, first).ok());
        QVERIFY(changed.wait(kStepTimeoutMs));
        QCOMPARE(connectedDisplays(backend).size(), size_t(1));

        QVERIFY(runXrandr(x.display() + QStringLiteral(".1"), {QStringLiteral("--output"), QStringLiteral("screen"),
                                                               QStringLiteral("--auto")}));
        QTRY_COMPARE_WITH_TIMEOUT(connectedDisplays(backend).size(), size_t(2), kStepTimeoutMs);
    }

    // Batches: the reads of both screens wait for the server once, and writes sent after them not
    // at all; a refused write is reported by the next batch that names its display, and only there.
    // A display written since the last batch is read afresh.
    void batchesPipelineAndReportRefusedWritesLater()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        X11DisplayBackend backend(x.display());
        const std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        const uint32_t first = displays[0].id, second = displays[1].id;
        const std::vector<uint32_t> both{first, second};
        const DisplayTransferTable base = DisplayTransferTable::identity(256);
        for (uint32_t id : both)
            QVERIFY(!base.apply(backend, id).has_value());
        const DisplayTransferTable warm = base.applyingChannelScales(0.75, 0.5, 0.25);
        const DisplayTransferTable dim = base.applyingChannelScales(0.5, 0.5, 0.5);
        const DisplayTransferTable wrongSize = DisplayTransferTable::identity(300);
        std::vector<DisplayTransferTableReadResult> reads;
        std::vector<DisplayTransferTableWriteResult> writes;
        auto waitsFor = [&](auto &&call) {
            const uint64_t before = backend.roundTrips();
            call();
            return backend.roundTrips() - before;
        };

        QCOMPARE(waitsFor([&] { backend.readTables(both, reads); }), uint64_t(1));
        QCOMPARE(reads.size(), size_t(2));
        QCOMPARE(*reads[0].table, base);
        QCOMPARE(*reads[1].table, base);

        // The next batch is answered by reads sent at the end of this one: no wait, and another
        // client's ramp shows one batch later.
        X11DisplayBackend other(x.display());
        QCOMPARE(connectedDisplays(other).size(), size_t(2));
        QVERIFY(!dim.apply(other, second).has_value());
        const DisplayTransferTable firstBefore = *reads[0].table, secondBefore = *reads[1].table;
        QCOMPARE(waitsFor([&] { backend.readTables(both, reads); }), uint64_t(0));
        QCOMPARE(*reads[1].table, base);
        // A ramp that has not changed comes back as the same table, which the engine compares
        // by identity; a changed one as a new table.
        QVERIFY(reads[0].table->sharesEntriesWith(firstBefore));
        QCOMPARE(waitsFor([&] { backend.readTables(both, reads); }), uint64_t(0));
        QCOMPARE(*reads[1].table, quantized(dim));
        QVERIFY(reads[0].table->sharesEntriesWith(firstBefore));
        QVERIFY(!reads[1].table->sharesEntriesWith(secondBefore));
        QVERIFY(!base.apply(other, second).has_value());
        backend.readTables(both, reads);

        QCOMPARE(waitsFor([&] { backend.writeTables({{first, &warm}, {second, &dim}}, writes); }), uint64_t(0));
        QVERIFY(!writes[0] && !writes[1]);
        QCOMPARE(waitsFor([&] { backend.readTables(both, reads); }), uint64_t(1));
        QCOMPARE(*reads[0].table, quantized(warm));
        QCOMPARE(*reads[1].table, quantized(dim));

        // Refused on the first screen: learnt with the next reads, reported once, for that screen only.
        backend.writeTables({{first, &wrongSize}, {second, &warm}}, writes);
        QVERIFY(!writes[0] && !writes[1]);
        backend.readTables(both, reads);
        QVERIFY(!reads[0].ok());
        QCOMPARE(reads[0].error->kind, DisplayTransferTableError::Case::writeFailed);
        QVERIFY(reads[0].error->code != 0);
        QCOMPARE(*reads[1].table, quantized(warm));
        backend.readTables(both, reads);
        QCOMPARE(*reads[0].table, quantized(warm)); // the refused ramp changed nothing

        // Writes after writes: the earlier batch's outcome is awaited once before the next goes out
        // (an accepted write gets no answer of its own); a refusal the server has already sent
        // needs no wait.
        backend.writeTables({{first, &dim}}, writes);
        QCOMPARE(waitsFor([&] { backend.writeTables({{first, &warm}, {second, &warm}}, writes); }), uint64_t(1));
        backend.writeTables({{first, &wrongSize}}, writes);
        QVERIFY(waitsFor([&] { backend.writeTables({{first, &dim}, {second, &dim}}, writes); }) <= 1);
        QVERIFY(writes[0].has_value());
        QCOMPARE(writes[0]->kind, DisplayTransferTableError::Case::writeFailed);
        QVERIFY(!writes[1].has_value());
        backend.readTables(both, reads);
        QCOMPARE(*reads[0].table, quantized(warm));
        QCOMPARE(*reads[1].table, quantized(dim));

        // A display's own later single write supersedes its refused batched write.
        backend.writeTables({{second, &wrongSize}}, writes);
        QVERIFY(!base.apply(backend, second).has_value());
        backend.readTables(both, reads);
        QCOMPARE(*reads[1].table, base);

        // An ID that is no display fails at once.
        backend.readTables({0x1FFFFFu}, reads);
        QCOMPARE(reads[0].error->kind, DisplayTransferTableError::Case::readFailed);
        backend.writeTables({{0x1FFFFFu, &base}}, writes);
        QCOMPARE(writes[0]->kind, DisplayTransferTableError::Case::writeFailed);
    }

    // While answers to reads sent ahead are on their way the socket is not watched; a batch of no
    // displays ends those reads, and a RandR change is heard at once again.
    void aBatchOfNoDisplaysEndsTheReadsSentAhead()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        X11DisplayBackend backend(x.display());
        const std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        std::vector<DisplayTransferTableReadResult> reads;
        backend.readTables({displays[0].id, displays[1].id}, reads);
        QCOMPARE(reads.size(), size_t(2));
        backend.readTables({}, reads);
        QVERIFY(reads.empty());
        // The event loop has gone to sleep once, after looking at what came with the answers.
        Q_EMIT QAbstractEventDispatcher::instance()->aboutToBlock();

        QSignalSpy changed(&backend, &X11DisplayBackend::screenParametersChanged);
        QVERIFY(giveEdid(x.display(), displays[1].id, sampleEdid(424242, "Another Panel")));
        QVERIFY(changed.wait(kStepTimeoutMs));
        QCOMPARE(connectedDisplays(backend)[1].localizedName, QStringLiteral("Another Panel"));
    }

    void ownWritesRaiseNoChangeAndEdidChangesDo()
    {
        XvfbServer x;
        QVERIFY2(x.isRunning(), qPrintable(x.error()));
        X11DisplayBackend backend(x.display());
        std::vector<QuenmiraDisplay> displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        QSignalSpy changed(&backend, &X11DisplayBackend::screenParametersChanged);
        QVERIFY(!DisplayTransferTable::identity(256).apply(backend, displays[1].id).has_value());
        backend.processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);

        // Another client gives the second output an EDID: the same ID now names other hardware.
        const QByteArray edid = sampleEdid(12345678, "Test Panel");
        QVERIFY(giveEdid(x.display(), displays[1].id, edid));

        QVERIFY(changed.wait(kStepTimeoutMs));
        displays = connectedDisplays(backend);
        QCOMPARE(displays.size(), size_t(2));
        QCOMPARE(displays[1].localizedName, QStringLiteral("Test Panel"));
        QCOMPARE(displays[1].hardwareIdentity(), QStringLiteral("serial:17869:4660:12345678"));
        QCOMPARE(displays[1].adjustmentIdentity(), std::optional<QString>(QStringLiteral("serial:17869:4660:12345678")));
        QCOMPARE(displays[1].displayUUID, std::optional<QString>(parseEdid(edid)->uuid));
    }
};

QTEST_GUILESS_MAIN(TestX11DisplayBackend)
#include "tst_X11DisplayBackend.moc"
