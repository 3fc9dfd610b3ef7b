/*
 * Pins the strings that identify and describe a display, the order in which connected displays are
 * listed, and which built-in identity strings are accepted. Test displays come from one builder
 * function, and the listing test feeds them through a fake enumerator. The identity tests are
 * table-driven: each row gives the input and the exact text or verdict expected, so a change of
 * format or precedence shows up as a failing row.
 */
#include "display/QuenmiraDisplay.h"

#include <QTest>

using namespace quenmira;

Q_DECLARE_METATYPE(quenmira::QuenmiraDisplay)

namespace {

// Vendor, model, serial and unit share one type, so the compiler won't notice two of them swapped
// in a call. The main-display flag is not a parameter; tests that need it set it on the result.
QuenmiraDisplay display(uint32_t id, bool builtIn, uint32_t vendor, uint32_t model, uint32_t serial, uint32_t unit,
                        std::optional<QString> uuid, QString name = QStringLiteral("Monitor"), int w = 1920, int h = 1080)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = std::move(name);
    d.isBuiltIn = builtIn;
    d.pixelWidth = w;
    d.pixelHeight = h;
    d.vendorNumber = vendor;
    d.modelNumber = model;
    d.serialNumber = serial;
    d.unitNumber = unit;
    d.displayUUID = std::move(uuid);
    return d;
}

// Hands the displays back in the order they were added, so any sorting seen in a test comes from
// connectedDisplays.
struct FakeList : DisplayEnumerating {
    std::vector<QuenmiraDisplay> displays;
    std::vector<QuenmiraDisplay> onlineDisplays() override { return displays; }
};

const QString kUuid = QStringLiteral("0E2C3A5B-1111-2222-3333-444455556666");

} // namespace

class TestQuenmiraDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identities_data()
    {
        QTest::addColumn<QuenmiraDisplay>("d");
        QTest::addColumn<QString>("adjustment"); // empty = absent
        QTest::addColumn<QString>("hardware");
        // The largest uint32_t. In a built-in display's vendor or model it counts as unknown, just
        // as 0 does.
        const uint32_t unknown = 4294967295u;
        QTest::newRow("built-in") << display(1, true, 1552, 41216, 0, 0, {}) << "built-in:1552:41216"
                                  << "built-in:1552:41216";
        QTest::newRow("built-in, serial and uuid ignored") << display(1, true, 1552, 41216, 99, 4, kUuid)
                                                           << "built-in:1552:41216" << "built-in:1552:41216";
        // An unknown vendor or model leaves a built-in display without an adjustment identity,
        // while the hardware identity is still formed from the raw numbers. The rows down to
        // "built-in all zero" try 0 and 4294967295 in each place.
        QTest::newRow("built-in vendor 0") << display(1, true, 0, 41216, 0, 0, {}) << "" << "built-in:0:41216";
        QTest::newRow("built-in vendor unknown") << display(1, true, unknown, 41216, 0, 0, {}) << ""
                                                 << "built-in:4294967295:41216";
        QTest::newRow("built-in model 0") << display(1, true, 1552, 0, 0, 0, {}) << "" << "built-in:1552:0";
        QTest::newRow("built-in model unknown") << display(1, true, 1552, unknown, 0, 0, {}) << ""
                                                << "built-in:1552:4294967295";
        QTest::newRow("built-in all zero") << display(1, true, 0, 0, 0, 0, {}) << "" << "built-in:0:0";
        // External displays go by the first thing available: a non-zero serial, then the UUID,
        // then the unit number, and last the name with the pixel size.
        QTest::newRow("external serial wins over uuid") << display(2, false, 7789, 30000, 12345, 0, kUuid)
                                                        << "serial:7789:30000:12345" << "serial:7789:30000:12345";
        // Unlike the built-in case, an unknown vendor and a model of 0 don't cost an external
        // display its adjustment identity once it has a serial.
        QTest::newRow("external serial with unknown vendor") << display(2, false, unknown, 0, 5, 0, {})
                                                             << "serial:4294967295:0:5" << "serial:4294967295:0:5";
        QTest::newRow("external uuid") << display(2, false, 7789, 30000, 0, 3, kUuid) << "uuid:" + kUuid
                                       << "uuid:" + kUuid;
        // From here on only the hardware identity exists: a unit number or a name with a size
        // yields no adjustment identity.
        QTest::newRow("external unit") << display(2, false, 7789, 30000, 0, 3, {}) << "" << "unit:7789:30000:3";
        QTest::newRow("external fallback")
            << display(2, false, 0, 0, 0, 0, {}, QStringLiteral("Projector"), 1920, 1080) << ""
            << "fallback:Projector:1920x1080";
    }

    void identities()
    {
        QFETCH(QuenmiraDisplay, d);
        QFETCH(QString, adjustment);
        QFETCH(QString, hardware);
        QCOMPARE(d.adjustmentIdentity().value_or(QString()), adjustment);
        // The line above turns an absent identity into an empty string; this one makes sure it was
        // really absent and not present but empty.
        QCOMPARE(d.adjustmentIdentity().has_value(), !adjustment.isEmpty());
        QCOMPARE(d.hardwareIdentity(), hardware);
    }

    void descriptions()
    {
        // The name is left empty, and the expected text shows that the description is built from
        // the kind of display, its size and its ID.
        QuenmiraDisplay mainBuiltIn = display(1, true, 1, 1, 0, 0, {}, QString(), 3024, 1964);
        mainBuiltIn.isMain = true;
        QCOMPARE(mainBuiltIn.description(), QString::fromUtf8("Built-in main display · 3024×1964 · ID 1"));
        QCOMPARE(display(4, false, 1, 1, 0, 0, {}, QString(), 2560, 1440).description(),
                 QString::fromUtf8("External display · 2560×1440 · ID 4"));
    }

    void listingPutsMainFirstThenAscendingID()
    {
        FakeList list;
        QCOMPARE(connectedDisplays(list).size(), size_t(0));
        // Added as 9, 5, 2 with 5 as the main display. Keeping that order or sorting by ID alone
        // (2, 5, 9) would both fail; the expected result is 5, 2, 9.
        for (uint32_t id : {9u, 5u, 2u}) {
            QuenmiraDisplay d = display(id, false, 0, 0, 0, 0, {});
            d.isMain = id == 5;
            list.displays.push_back(d);
        }
        std::vector<uint32_t> ids;
        for (const auto &d : connectedDisplays(list))
            ids.push_back(d.id);
        QCOMPARE(ids, (std::vector<uint32_t>{5, 2, 9}));
    }

    // A valid string has the built-in prefix and exactly two numbers after it, both known by the
    // same rule as for the adjustment identity.
    void builtInIdentityValidity_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "built-in:1552:41216" << true;
        QTest::newRow("vendor 0") << "built-in:0:1234" << false;
        QTest::newRow("model unknown") << "built-in:1552:4294967295" << false;
        // 4294967296 is one more than a uint32_t can hold; it must be refused, not wrapped round
        // to 0 or cut to the maximum.
        QTest::newRow("too large") << "built-in:4294967296:5" << false;
        // Qt's own number parsing accepts a leading plus sign, so a successful conversion alone
        // does not make a piece valid.
        QTest::newRow("signed") << "built-in:+5:5" << false;
        QTest::newRow("empty piece") << "built-in::5" << false;
        QTest::newRow("four pieces") << "built-in:1:2:3" << false;
        QTest::newRow("other prefix") << "serial:1:2" << false;
    }

    void builtInIdentityValidity()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(QuenmiraDisplay::isValidBuiltInIdentity(id), valid);
    }
};

QTEST_GUILESS_MAIN(TestQuenmiraDisplay)
#include "tst_QuenmiraDisplay.moc"
