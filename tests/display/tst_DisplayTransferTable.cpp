/*
 * Tests how a three-channel gamma table is read, written, scaled, compared and built, with no real
 * display involved. Reads and writes go through FakePlatform: a test sets its codes and entries
 * first, calls read or apply, then compares the returned table or error, or what the fake recorded
 * of the write. The read failures run from a data table that pins both the error value and its
 * user-visible text. Scaling, distance and shape checks need no platform and start from ramps or
 * literal channels.
 */
#include "display/DisplayTransferTable.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmira;

// QTest::addColumn needs the error type known to Qt's meta-type system, and the macro has to stand
// at global scope, outside any namespace.
Q_DECLARE_METATYPE(quenmira::DisplayTransferTableError)

namespace {

// Answers the three platform calls with canned values.
struct FakePlatform : DisplayTransferTableAccessing {
    // Zero stands for success in all three codes; a test sets another value to make that one call
    // fail.
    int32_t capacityCode = 0;
    uint32_t capacity = 256;
    int32_t getCode = 0;
    // Three entries against a capacity of 256, so a reader has to cut its buffers to the count it
    // gets back.
    std::vector<float> channel = {0.0f, 0.5f, 1.0f};
    int32_t setCode = 0;
    // Copied out of the caller's buffers during the call, so a test can still compare them once
    // apply has returned.
    uint32_t lastSetCount = 0;
    std::vector<float> lastSetBlue;

    // The capacity is stored even when the code reports a failure. With code 1001 and capacity 0
    // the expected error is readFailed(1001), not unsupported, so the code has to be judged before
    // the capacity.
    int32_t gammaTableCapacity(uint32_t, uint32_t *c) override
    {
        *c = capacity;
        return capacityCode;
    }
    // Green gets half of red and blue a quarter, so mixed-up channels would show: the entry 0.5
    // comes back as 0.5, 0.25 and 0.125. These fractions are exact in a float, which lets the test
    // compare whole vectors.
    int32_t getTransferByTable(uint32_t, uint32_t cap, float *r, float *g, float *b, uint32_t *count) override
    {
        // Never writes past the room the caller offers, even if the canned channel is longer.
        const uint32_t n = std::min<uint32_t>(cap, static_cast<uint32_t>(channel.size()));
        for (uint32_t i = 0; i < n; ++i) {
            r[i] = channel[i];
            g[i] = channel[i] / 2;
            b[i] = channel[i] / 4;
        }
        *count = n;
        return getCode;
    }
    int32_t setTransferByTable(uint32_t, uint32_t count, const float *, const float *, const float *b) override
    {
        lastSetCount = count;
        lastSetBlue.assign(b, b + count);
        return setCode;
    }
};

// Rises evenly from 0 to scale; four entries give 0, 1/3, 2/3 and 1. It needs n of at least 2,
// because n - 1 is the divisor.
DisplayTransferTable ramp(int n, float scale = 1.0f)
{
    std::vector<float> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[static_cast<size_t>(i)] = scale * static_cast<float>(i) / static_cast<float>(n - 1);
    return DisplayTransferTable(c, c, c);
}

} // namespace

class TestDisplayTransferTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readCutsToReturnedCount()
    {
        FakePlatform p;
        const auto r = DisplayTransferTable::read(p, 7);
        QVERIFY(r.ok());
        QCOMPARE(r.table->size(), 3);
        QCOMPARE(r.table->red(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
        QCOMPARE(r.table->green(), (std::vector<float>{0.0f, 0.25f, 0.5f}));
        QCOMPARE(r.table->blue(), (std::vector<float>{0.0f, 0.125f, 0.25f}));
    }

    void readFailures_data()
    {
        QTest::addColumn<int>("capacityCode");
        QTest::addColumn<uint>("capacity");
        QTest::addColumn<int>("getCode");
        QTest::addColumn<int>("entries");
        QTest::addColumn<DisplayTransferTableError>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("capacity 0") << 0 << 0u << 0 << 3 << DisplayTransferTableError::unsupported()
                                    << QStringLiteral("The display does not expose a gamma transfer table.");
        QTest::newRow("capacity query fails") << 1001 << 0u << 0 << 3 << DisplayTransferTableError::readFailed(1001)
                                              << QStringLiteral("Could not read the display transfer table (X error 1001).");
        QTest::newRow("read fails") << 0 << 256u << 8 << 3 << DisplayTransferTableError::readFailed(8)
                                    << QStringLiteral("Could not read the display transfer table (X error 8).");
        // A success code is not enough: fewer than two entries count as a failed read, and the
        // error then carries the code 0.
        QTest::newRow("success with one entry") << 0 << 256u << 0 << 1 << DisplayTransferTableError::readFailed(0)
                                                << QStringLiteral("Could not read the display transfer table (X error 0).");
        QTest::newRow("success with no entry") << 0 << 256u << 0 << 0 << DisplayTransferTableError::readFailed(0)
                                               << QStringLiteral("Could not read the display transfer table (X error 0).");
    }

    void readFailures()
    {
        QFETCH(int, capacityCode);
        QFETCH(uint, capacity);
        QFETCH(int, getCode);
        QFETCH(int, entries);
        QFETCH(DisplayTransferTableError, expected);
        QFETCH(QString, text);
        FakePlatform p;
        p.capacityCode = capacityCode;
        p.capacity = capacity;
        p.getCode = getCode;
        // The rows ask for 3, 1 or 0 entries, so this only shortens the default channel or leaves
        // it as it is.
        p.channel.resize(static_cast<size_t>(entries), 0.5f);
        const auto r = DisplayTransferTable::read(p, 1);
        QVERIFY(!r.ok());
        QCOMPARE(*r.error, expected);
        QCOMPARE(r.error->text(), text);
    }

    // An empty result from apply means success; a non-zero platform code comes back wrapped in
    // writeFailed.
    void applyWritesAllEntriesAndReportsTheCode()
    {
        FakePlatform p;
        const DisplayTransferTable t = ramp(4);
        QVERIFY(!t.apply(p, 3).has_value());
        QCOMPARE(p.lastSetCount, 4u);
        QCOMPARE(p.lastSetBlue, t.blue());
        // A negative code must reach the error and its text with its sign intact.
        p.setCode = -5;
        const auto failed = t.apply(p, 3);
        QVERIFY(failed.has_value());
        QCOMPARE(*failed, DisplayTransferTableError::writeFailed(-5));
        QCOMPARE(failed->text(), QStringLiteral("Could not write the display transfer table (X error -5)."));
    }

    void channelScalesAreClampedPerChannel()
    {
        const DisplayTransferTable base = ramp(256);
        // One scale above the range, one inside and one below: 1.5 acts as 1 and leaves red
        // unchanged, 0.5 halves green, and -0.2 acts as 0 and blanks blue.
        const DisplayTransferTable s = base.applyingChannelScales(1.5, 0.5, -0.2);
        QCOMPARE(s.size(), 256);
        QCOMPARE(s.red(), base.red());
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(s.green()[size_t(i)], base.green()[size_t(i)] * 0.5f);
            QCOMPARE(s.blue()[size_t(i)], 0.0f);
        }
        QCOMPARE(base.applyingChannelScales(1, 1, 1), base);
        // A scale that is not a number leaves its channel alone instead of filling it with NaN.
        QCOMPARE(base.applyingChannelScales(std::nan(""), 1, 1), base);
    }

    void distance()
    {
        const DisplayTransferTable a = ramp(256);
        // Tables of different lengths have no entry-by-entry distance, so they count as infinitely
        // far apart, beyond any finite tolerance.
        QCOMPARE(a.maximumAbsoluteDifference(ramp(1024)), std::numeric_limits<double>::infinity());
        QCOMPARE(a.maximumAbsoluteDifference(a), 0.0);
        std::vector<float> g = a.green();
        g[17] += 0.25f;
        const DisplayTransferTable raised(a.red(), g, a.blue());
        // Entry 17 goes from about 0.0667 to 0.3167. Float rounding may keep the stored gap from
        // being exactly 0.25, so the exact check uses the stored values and the next one allows
        // 1e-6.
        QCOMPARE(a.maximumAbsoluteDifference(raised), double(std::fabs(a.green()[17] - g[17])));
        QVERIFY(std::fabs(a.maximumAbsoluteDifference(raised) - 0.25) < 1e-6);
        std::vector<float> b = a.blue();
        // Comparisons with NaN are false, so a plain running maximum could skip this entry and
        // report 0; the distance must come out as NaN instead.
        b[3] = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(std::isnan(a.maximumAbsoluteDifference(DisplayTransferTable(a.red(), a.green(), b))));
    }

    // A table needs at least two entries and three channels of equal length; otherwise make
    // returns an empty optional.
    void makeRejectsInvalidShapes()
    {
        QVERIFY(!DisplayTransferTable::make({0.f}, {0.f}, {0.f}).has_value());
        QVERIFY(!DisplayTransferTable::make({0.f, 1.f}, {0.f, 1.f}, {0.f}).has_value());
        QVERIFY(DisplayTransferTable::make({0.f, 1.f}, {0.f, 1.f}, {0.f, 1.f}).has_value());
    }
};

// Runs the tests on a QCoreApplication, so no window system is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDisplayTransferTable)
#include "tst_DisplayTransferTable.moc"
