/*
 * Tests how a display settings page model picks a profile, words its status texts and passes
 * slider changes on to the adjustment store. Each test builds its own Rig, which joins a real
 * store on in-memory defaults to the model. Calls to reconcile() stand for plugging and
 * unplugging: they pass the store the full list of connected displays. Tests then act through the
 * model and read the outcome back from the store's profiles, from the model's texts and from the
 * display ids the store reported through onChange.
 */
#include "settingswindows/advancedsettings/DisplaySettingsModel.h"

#include "foundation/UserDefaults.h"

#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace quenmira;
using Effect = DisplaySettingsModel::Effect;

namespace {

// All displays share one vendor number, and the external ones share model 9 as well, so two
// external displays differ only in id, name and serial.
QuenmiraDisplay display(uint32_t id, const QString &name, bool builtIn, uint32_t serial)
{
    QuenmiraDisplay d;
    d.id = id;
    d.localizedName = name;
    d.isBuiltIn = builtIn;
    d.vendorNumber = 4242;
    d.modelNumber = builtIn ? 7 : 9;
    d.serialNumber = serial;
    d.pixelWidth = 2560;
    d.pixelHeight = 1440;
    return d;
}

const QuenmiraDisplay kPanel = display(1, QStringLiteral("Laptop Panel"), true, 0);
// These three match in name, vendor and model; only the connection id and the serial tell them
// apart. That makes them fit for testing the numbering of equal names.
const QuenmiraDisplay kStudioA = display(2, QStringLiteral("Studio 27"), false, 1001);
const QuenmiraDisplay kStudioB = display(3, QStringLiteral("Studio 27"), false, 1002);
const QuenmiraDisplay kStudioC = display(4, QStringLiteral("Studio 27"), false, 1003);
// Without a serial or UUID an external display has no identity of its own.
const QuenmiraDisplay kAnonymous = display(5, QStringLiteral("Projector"), false, 0);

// Member order matters: the store is given a pointer to defaults and the model is built on the
// store, so each must be constructed before, and destroyed after, what uses it. The onChange
// callback captures this, so a Rig must stay where it was built.
struct Rig {
    UserDefaults defaults; // in memory
    DisplayAdjustmentStore store{&defaults};
    DisplaySettingsModel model{store};
    std::vector<std::set<uint32_t>> changes; // what the engine was asked to rewrite

    explicit Rig(const std::vector<QuenmiraDisplay> &connected)
    {
        store.onChange = [this](const std::set<uint32_t> &ids) { changes.push_back(ids); };
        store.reconcile(connected);
        // The callback is already installed during the first reconcile, so whatever that reported
        // is dropped here and tests see only changes they cause themselves.
        changes.clear();
    }
    // Finds a profile by its current connection, so it works only while the display is connected.
    // A disconnected profile has no connectionID and yields an empty string, which is why tests
    // that unplug a display fetch its id first.
    QString idOf(const QuenmiraDisplay &d) const
    {
        for (const auto &p : store.profiles())
            if (p.connectionID == d.id)
                return p.id;
        return {};
    }
    // Looks up by the lasting profile id, so it also finds disconnected displays. The id must
    // exist in the store: running past the loop is undefined behaviour.
    const DisplayAdjustmentProfile &profile(const QString &id) const
    {
        for (const auto &p : store.profiles())
            if (p.id == id)
                return p;
        Q_UNREACHABLE();
    }
};

} // namespace

class TestDisplaySettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh page shows the first display; a click follows its id wherever the list moves it,
    // also after it disconnects.
    void theSelectionFollowsTheClickedDisplay()
    {
        Rig rig({kPanel, kStudioA});
        QCOMPARE(rig.model.selectedProfile()->id, rig.idOf(kPanel));

        const QString studio = rig.idOf(kStudioA);
        // Created after the Rig, so the spy counts only the signal sent by select().
        QSignalSpy redraws(&rig.model, &DisplaySettingsModel::changed);
        rig.model.select(studio);
        QCOMPARE(redraws.size(), 1);
        QCOMPARE(rig.model.selectedProfile()->id, studio);

        // Leaving the Studio out of the list unplugs it: its profile stays in the store under the
        // same id but loses its connectionID.
        rig.store.reconcile({kPanel});
        const auto selected = rig.model.selectedProfile();
        QCOMPARE(selected->id, studio);
        QVERIFY(!selected->connectionID);
        QCOMPARE(rig.model.connectionLabel(*selected), QStringLiteral("Disconnected"));
        QCOMPARE(DisplaySettingsModel::headerLine(*selected), QStringLiteral("Disconnected · Saved display"));
        QCOMPARE(rig.model.detailNote(*selected),
                 QStringLiteral("Saved for next time. Connect this display to edit its adjustments."));

        // A selection that names no profile falls back to the first one; no profile, no selection.
        rig.model.select(QStringLiteral("serial:0:0:0"));
        QCOMPARE(rig.model.selectedProfile()->id, rig.idOf(kPanel));
        Rig empty({});
        QVERIFY(!empty.model.selectedProfile());
    }

    void rowStatusCountsConnectedDisplaysOfTheSameName()
    {
        Rig rig({kPanel, kStudioA, kStudioB, kStudioC});
        rig.store.reconcile({kPanel, kStudioA, kStudioB}); // the third Studio 27 is remembered only
        QStringList labels;
        for (const auto &p : rig.store.profiles())
            labels << rig.model.connectionLabel(p);
        // Only the two connected displays named Studio 27 get an ordinal; the panel and the
        // remembered third one carry none.
        QCOMPARE(labels, (QStringList{QStringLiteral("Connected · Built-in"), QStringLiteral("Connected · External · 1"),
                                      QStringLiteral("Connected · External · 2"), QStringLiteral("Disconnected")}));
        // The header takes nothing but the profile, so the second Studio shows no ordinal here
        // although its row label ends in 2.
        QCOMPARE(DisplaySettingsModel::headerLine(rig.profile(rig.idOf(kStudioB))),
                 QStringLiteral("Connected · External display"));
        QCOMPARE(DisplaySettingsModel::headerLine(rig.profile(rig.idOf(kPanel))),
                 QStringLiteral("Connected · Built-in display"));
    }

    void theNoteSaysWhatCanBeDone_data()
    {
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("slidersEnabled");
        // Shared by both rows without identity: the note stays the same whether adjustments are on
        // or off, and only the sliders follow the switch.
        const QString noIdentity =
            QStringLiteral("This display has no unique identity. Adjustments are kept for this connection only.");
        QTest::newRow("no identity, on") << true << true << true << noIdentity << true;
        QTest::newRow("no identity, off") << true << false << true << noIdentity << false;
        QTest::newRow("connected, on")
            << false << true << true << QStringLiteral("Relative to your shared settings. “Same” adds no adjustment.") << true;
        QTest::newRow("connected, off")
            << false << false << true << QStringLiteral("Enable individual adjustments to change this display.") << false;
        // Being away outweighs the switch: adjustments are on, yet the sliders are disabled and
        // the note asks to connect the display.
        QTest::newRow("disconnected, on")
            << false << true << false << QStringLiteral("Saved for next time. Connect this display to edit its adjustments.")
            << false;
    }
    void theNoteSaysWhatCanBeDone()
    {
        QFETCH(bool, anonymous);
        QFETCH(bool, enabled);
        QFETCH(bool, connected);
        QFETCH(QString, note);
        QFETCH(bool, slidersEnabled);
        const QuenmiraDisplay &d = anonymous ? kAnonymous : kStudioA;
        Rig rig({kPanel, d});
        // Must come before the reconcile below; afterwards idOf() would find no connection for the
        // display and profile() would get an id that matches nothing.
        const QString id = rig.idOf(d);
        rig.model.setEnabled(enabled);
        if (!connected)
            rig.store.reconcile({kPanel});
        QCOMPARE(rig.model.detailNote(rig.profile(id)), note);
        QCOMPARE(rig.model.slidersEnabled(rig.profile(id)), slidersEnabled);
        // Depends on the switch alone, so the same two texts hold for every row, whichever display
        // is used and whether or not it is connected.
        QCOMPARE(rig.model.stateLine(),
                 enabled ? QStringLiteral("On — each display follows the shared settings with its own adjustments.")
                         : QStringLiteral("Off — all displays use your shared settings. Saved adjustments are kept."));
    }

    // A slider writes its effect with the other effect's stored offset, for that display only; the
    // store refuses it while adjustments are off or the display is away, and Reset works always.
    void slidersWriteOneEffectOfOneDisplay()
    {
        Rig rig({kPanel, kStudioA});
        const QString studio = rig.idOf(kStudioA);

        // A fresh store has adjustments off, so this write is refused: the offset still reads 0
        // and no display is reported for rewriting.
        rig.model.setOffset(Effect::warmth, studio, 0.2);
        QCOMPARE(rig.model.offset(Effect::warmth, studio), 0.0);
        QVERIFY(rig.changes.empty());

        rig.model.setEnabled(true);
        // Drops anything reported by switching adjustments on, so that the list compared below
        // holds the two slider writes only.
        rig.changes.clear();
        rig.model.setOffset(Effect::dimming, studio, -0.25);
        rig.model.setOffset(Effect::warmth, studio, 0.05);
        // The arguments are warmth, then dimming. The later warmth write of 0.05 had to carry
        // along the -0.25 stored just before, or dimming would be back at 0.
        QCOMPARE(rig.profile(studio).adjustment, DisplayAdjustment(0.05, -0.25));
        QCOMPARE(rig.profile(rig.idOf(kPanel)).adjustment, DisplayAdjustment());
        // One report per write, each naming only the Studio's connection id, 2; the panel is not
        // rewritten.
        QCOMPARE(rig.changes, (std::vector<std::set<uint32_t>>{{kStudioA.id}, {kStudioA.id}}));
        QCOMPARE(DisplaySettingsModel::accessibleValue(rig.model.offset(Effect::warmth, studio)),
                 QStringLiteral("5% more than the shared effect"));

        // Clamped to ±0.5; an unknown id reads 0 and writes nothing.
        rig.model.setOffset(Effect::warmth, studio, 0.9);
        QCOMPARE(rig.model.offset(Effect::warmth, studio), 0.5);
        rig.model.setOffset(Effect::warmth, QStringLiteral("serial:1:2:3"), 0.1);
        QCOMPARE(rig.model.offset(Effect::warmth, QStringLiteral("serial:1:2:3")), 0.0);

        // Off: the saved offsets stay, the sliders refuse, Reset still clears.
        rig.model.setEnabled(false);
        rig.model.setOffset(Effect::dimming, studio, 0.1);
        // Warmth 0.5 is what the clamp left of 0.9, and dimming is still -0.25 because the 0.1 was
        // refused.
        QCOMPARE(rig.profile(studio).adjustment, DisplayAdjustment(0.5, -0.25));
        QVERIFY(DisplaySettingsModel::resetEnabled(rig.profile(studio)));
        rig.changes.clear();
        rig.model.reset(studio);
        QCOMPARE(rig.profile(studio).adjustment, DisplayAdjustment());
        QVERIFY(!DisplaySettingsModel::resetEnabled(rig.profile(studio)));
        // Reset reports the display even while adjustments are off.
        QCOMPARE(rig.changes, (std::vector<std::set<uint32_t>>{{kStudioA.id}}));

        // A disconnected display refuses new offsets.
        rig.model.setEnabled(true);
        // Adjustments are on again, so the missing connection is the only reason for the refusal.
        // The reset above left both offsets at 0, so an accepted 0.1 would show.
        rig.store.reconcile({kPanel});
        rig.model.setOffset(Effect::warmth, studio, 0.1);
        QCOMPARE(rig.profile(studio).adjustment, DisplayAdjustment());
    }

    void valueLabels_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0.0 << QStringLiteral("Same");
        // Times 100 this is not exactly 15, so the label has to round to a whole percent.
        QTest::newRow("binary noise") << 0.15000000000000002 << QStringLiteral("15% more");
        QTest::newRow("-0.5") << -0.5 << QStringLiteral("50% less");
        QTest::newRow("0.05") << 0.05 << QStringLiteral("5% more");
        // -0.4% rounds to 0, and the label is chosen after rounding: it reads Same, not 0% less.
        QTest::newRow("-0.004") << -0.004 << QStringLiteral("Same");
    }
    void valueLabels()
    {
        QFETCH(double, offset);
        QFETCH(QString, label);
        QCOMPARE(DisplaySettingsModel::valueLabel(offset), label);
        QCOMPARE(DisplaySettingsModel::accessibleValue(offset), label + QStringLiteral(" than the shared effect"));
    }
};

// Runs on a QCoreApplication, so no display server is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDisplaySettingsModel)
#include "tst_DisplaySettingsModel.moc"
