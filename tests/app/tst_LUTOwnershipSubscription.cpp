/*
 * Checks that subscribing to a state's LUT ownership mode delivers the saved mode at once, then
 * each switch to another mode, and nothing after the receiver dies or the connection is cut. A
 * fixture holds the state, the receiver and a list the callback appends to, so the tests compare
 * the whole delivery history.
 */
#include "app/LUTOwnershipSubscription.h"
#include "core/QuenmiraState.h"

#include <QTest>

using namespace quenmira;

namespace {

using Mode = DisplayLUTOwnershipMode;

struct Fixture {
    QuenmiraState state{nullptr};
    // Held by pointer so that a test can destroy it while the state lives on.
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    QList<Mode> delivered;
    QMetaObject::Connection subscription;

    explicit Fixture(Mode saved)
    {
        state.setDisplayLUTOwnershipMode(saved);
        // Subscribes after the mode is set, so the first delivery is the saved one.
        subscription = subscribeToLUTOwnershipMode(state, receiver.get(), [this](Mode mode) { delivered << mode; });
    }
};

} // namespace

class TestLUTOwnershipSubscription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversTheSavedModeThenEachChangeToAnotherMode()
    {
        Fixture f(Mode::forceReassertion);
        QCOMPARE(f.delivered, QList<Mode>{Mode::forceReassertion});

        f.state.setDisplayLUTOwnershipMode(Mode::forceReassertion);
        // A publication of the mode already delivered is dropped, whoever publishes it.
        Q_EMIT f.state.displayLUTOwnershipModeChanged(Mode::forceReassertion);
        QCOMPARE(f.delivered, QList<Mode>{Mode::forceReassertion});

        f.state.setDisplayLUTOwnershipMode(Mode::cooperative);
        f.state.setDisplayLUTOwnershipMode(Mode::forceReassertion);
        // forceReassertion arrives a second time because only a repeat of the latest mode is
        // dropped.
        QCOMPARE(f.delivered, (QList<Mode>{Mode::forceReassertion, Mode::cooperative, Mode::forceReassertion}));
    }

    void nothingIsDeliveredOnceTheReceiverIsGoneOrTheSubscriptionEnded()
    {
        Fixture gone(Mode::cooperative);
        gone.receiver.reset();
        gone.state.setDisplayLUTOwnershipMode(Mode::forceReassertion);
        QCOMPARE(gone.delivered, QList<Mode>{Mode::cooperative});

        Fixture ended(Mode::cooperative);
        QObject::disconnect(ended.subscription);
        ended.state.setDisplayLUTOwnershipMode(Mode::forceReassertion);
        QCOMPARE(ended.delivered, QList<Mode>{Mode::cooperative});
    }
};

QTEST_GUILESS_MAIN(TestLUTOwnershipSubscription)
#include "tst_LUTOwnershipSubscription.moc"
