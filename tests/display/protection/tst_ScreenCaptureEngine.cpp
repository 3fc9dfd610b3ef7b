/*
 * Drives the capture engine with a fake frame source, so no screen is recorded. When capture
 * starts, the engine calls the stream factory it was given and passes it a receiver; the tests
 * then deliver samples through the fake and watch the metrics and stop callbacks. The fake answers
 * at once on the calling thread, so results can be checked right after a call. Only the last test
 * runs work on the sample queue, and it must wait for that queue before checking.
 */
#include "display/protection/ScreenCaptureEngine.h"

#include <QTest>
#include <QThread>

using namespace quenmira;

namespace {

// A frame source that hands samples to its receiver when the test says so.
class FakeStream final : public ScreenFrameStream
{
public:
    FakeStream(ScreenStreamConfiguration configuration, ScreenFrameReceiver &receiver)
        : configuration(configuration), receiver(receiver)
    {
    }
    void startCapture(ScreenStreamCompletion completion) override
    {
        ++starts;
        // Completes before returning; an empty startError means success.
        completion(startError);
    }
    void stopCapture(ScreenStreamCompletion completion) override
    {
        ++stops;
        completion(std::nullopt);
    }
    void deliver(const ScreenSampleBuffer &sample, ScreenStreamOutputType type = ScreenStreamOutputType::screen)
    {
        receiver.streamDidOutputSampleBuffer(*this, sample, type);
    }

    ScreenStreamConfiguration configuration;
    // Held by reference, so the receiver must outlive the deliveries.
    ScreenFrameReceiver &receiver;
    std::optional<QString> startError;
    int starts = 0;
    int stops = 0;
};

PixelBuffer whitePixel()
{
    PixelBuffer b;
    b.width = 1;
    b.height = 1;
    b.bytesPerRow = 4;
    b.bytes = QByteArray(4, char(0xFF));
    return b;
}

// Records whether and how a completion was called. The flag is needed because error is empty both
// before the call and after a success.
struct Completion {
    bool called = false;
    std::optional<QString> error;
    ScreenStreamCompletion fn()
    {
        // The lambda captures this, so the Completion must stay in place until the callback has
        // run.
        return [this](std::optional<QString> e) {
            called = true;
            error = std::move(e);
        };
    }
};

} // namespace

class TestScreenCaptureEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithItsFixedSettingsAndNoStream()
    {
        ScreenCaptureEngine engine;
        QCOMPARE(engine.analysisWidth(), 160);
        QCOMPARE(engine.maximumFramesPerSecond(), 10);
        QCOMPARE(engine.sampleQueue().objectName(), QStringLiteral("com.quenmira.screen-samples"));
        QCOMPARE(engine.sampleQueue().maxThreadCount(), 1);
        QCOMPARE(engine.stream(), nullptr);
    }

    void withoutAFrameSourceStartingFails()
    {
        ScreenCaptureEngine engine;
        Completion done;
        engine.startCapture(3, done.fn());
        QVERIFY(done.called);
        QVERIFY(done.error);
        QCOMPARE(engine.stream(), nullptr);
    }

    void measuresOnlyValidScreenPictures()
    {
        // Shared with the engine so that the fake's counters can still be read after the engine
        // has let go of it.
        std::shared_ptr<FakeStream> fake;
        ScreenCaptureEngine engine([&](const ScreenStreamConfiguration &c, ScreenFrameReceiver &r, QThreadPool &) {
            fake = std::make_shared<FakeStream>(c, r);
            return fake;
        });
        QList<LuminanceMetrics> measured;
        engine.setOnMetrics([&](const LuminanceMetrics &m) { measured << m; });

        Completion started;
        engine.startCapture(7, started.fn());
        QVERIFY(started.called);
        QCOMPARE(started.error, std::nullopt);
        QVERIFY(fake);
        QCOMPARE(fake->configuration, (ScreenStreamConfiguration{7, 160, 10}));
        QCOMPARE(engine.stream(), fake.get());

        // Each of these five samples is wrong in one way: two by output type, one by its false
        // flag, one by having no picture and one by its pixel format.
        fake->deliver({true, whitePixel()}, ScreenStreamOutputType::audio);
        fake->deliver({true, whitePixel()}, ScreenStreamOutputType::microphone);
        fake->deliver({false, whitePixel()});
        fake->deliver({true, std::nullopt});
        auto grey = whitePixel();
        grey.pixelFormat = pixelFormatCode("420f");
        fake->deliver({true, grey});
        QVERIFY(measured.isEmpty());

        fake->deliver({true, whitePixel()});
        QCOMPARE(measured.size(), 1);
        QCOMPARE(measured.first().averageLuminance, 1.0);
        QCOMPARE(measured.first().brightPixelRatio, 1.0);

        Completion stopped;
        engine.stopCapture(stopped.fn());
        QVERIFY(stopped.called);
        QCOMPARE(fake->stops, 1);
        QCOMPARE(engine.stream(), nullptr);
    }

    void reportsTheStreamsEndWhenAsked()
    {
        std::shared_ptr<FakeStream> fake;
        ScreenCaptureEngine engine([&](const ScreenStreamConfiguration &c, ScreenFrameReceiver &r, QThreadPool &) {
            fake = std::make_shared<FakeStream>(c, r);
            return fake;
        });
        Completion started;
        engine.startCapture(1, started.fn());

        // Nothing set: frames and the end pass without a call.
        fake->deliver({true, whitePixel()});
        // Calling an empty std::function would throw, so the engine has to check for one before
        // each callback.
        engine.streamDidStopWithError(*fake, QStringLiteral("ignored"));

        QStringList stops;
        engine.setOnStopped([&](const QString &e) { stops << e; });
        engine.streamDidStopWithError(*fake, QStringLiteral("The display was disconnected."));
        // Exactly one entry: the earlier end is not kept and replayed when the callback is set.
        QCOMPARE(stops, QStringList{QStringLiteral("The display was disconnected.")});
    }

    void deliversMetricsOnTheSampleQueue()
    {
        ScreenCaptureEngine engine([](const ScreenStreamConfiguration &c, ScreenFrameReceiver &r, QThreadPool &) {
            return std::make_shared<FakeStream>(c, r);
        });
        QThread *callbackThread = nullptr;
        engine.setOnMetrics([&](const LuminanceMetrics &) { callbackThread = QThread::currentThread(); });
        Completion started;
        engine.startCapture(1, started.fn());
        auto *stream = engine.stream();
        engine.sampleQueue().start([&] {
            engine.streamDidOutputSampleBuffer(*stream, {true, whitePixel()}, ScreenStreamOutputType::screen);
        });
        // callbackThread is a plain variable written on the pool thread. Waiting makes the write
        // visible here and keeps the captured locals alive while the task runs.
        engine.sampleQueue().waitForDone();
        // The callback has to run where the sample arrived. Had it been posted to the test thread,
        // this would still be null, since no event loop runs here.
        QVERIFY(callbackThread);
        QVERIFY(callbackThread != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestScreenCaptureEngine)
#include "tst_ScreenCaptureEngine.moc"
