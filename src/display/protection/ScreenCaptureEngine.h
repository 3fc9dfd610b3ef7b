#pragma once

#include "display/protection/LuminanceMetrics.h"
#include "display/protection/ScreenFrameStream.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace quenmira {

// What an analysis session needs of a capture engine.
class ScreenCaptureEngineProtocol
{
public:
    virtual ~ScreenCaptureEngineProtocol() = default;

    virtual void setOnMetrics(std::function<void(const LuminanceMetrics &)> onMetrics) = 0;
    virtual void setOnStopped(std::function<void(const QString &error)> onStopped) = 0;

    // Starts capturing the display; the completion reports the failure, if any.
    virtual void startCapture(quint32 displayID, ScreenStreamCompletion completion) = 0;
    // Stops the running capture, if any.
    virtual void stopCapture(ScreenStreamCompletion completion) = 0;
};

// Receives captured frames and turns each into a luminance measurement. Inactive: the application
// constructs none and ships no frame source; without a stream factory, starting fails.
class ScreenCaptureEngine : public QObject, public ScreenCaptureEngineProtocol, public ScreenFrameReceiver
{
    Q_OBJECT

public:
    static constexpr const char *sampleQueueLabel = "com.quenmira.screen-samples";

    ScreenCaptureEngine();
    explicit ScreenCaptureEngine(ScreenFrameStreamFactory streamFactory);
    ~ScreenCaptureEngine() override;

    void setOnMetrics(std::function<void(const LuminanceMetrics &)> onMetrics) override;
    void setOnStopped(std::function<void(const QString &error)> onStopped) override;
    void startCapture(quint32 displayID, ScreenStreamCompletion completion) override;
    void stopCapture(ScreenStreamCompletion completion) override;

    // Called by the stream on the sample queue.
    void streamDidOutputSampleBuffer(ScreenFrameStream &stream, const ScreenSampleBuffer &sample,
                                     ScreenStreamOutputType type) override;
    void streamDidStopWithError(ScreenFrameStream &stream, const QString &error) override;

    int analysisWidth() const { return m_analysisWidth; }
    qint32 maximumFramesPerSecond() const { return m_maximumFramesPerSecond; }
    // Serial: at most one thread.
    QThreadPool &sampleQueue() { return m_sampleQueue; }
    ScreenFrameStream *stream() const { return m_stream.get(); }

private:
    std::function<void(const LuminanceMetrics &)> m_onMetrics;
    std::function<void(const QString &)> m_onStopped;
    int m_analysisWidth = 160;
    qint32 m_maximumFramesPerSecond = 10;
    QThreadPool m_sampleQueue;
    std::shared_ptr<ScreenFrameStream> m_stream;
    ScreenFrameStreamFactory m_streamFactory;
};

} // namespace quenmira
