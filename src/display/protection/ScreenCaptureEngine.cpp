/*
 * Runs a display's capture stream and turns its frames into luminance measurements. Starting asks
 * the factory for a stream that has this engine as its receiver; each usable sample is analysed
 * within the delivering call and handed to the metrics callback, while a stop with an error goes
 * to the stopped callback.
 */
#include "display/protection/ScreenCaptureEngine.h"

#include "display/protection/LuminanceAnalyzer.h"

#include <QThread>

#include <utility>

namespace quenmira {

// The empty factory makes startCapture complete with an error text instead of capturing.
ScreenCaptureEngine::ScreenCaptureEngine()
    : ScreenCaptureEngine(ScreenFrameStreamFactory{})
{
}

ScreenCaptureEngine::ScreenCaptureEngine(ScreenFrameStreamFactory streamFactory)
    : m_streamFactory(std::move(streamFactory))
{
    m_sampleQueue.setObjectName(QString::fromLatin1(sampleQueueLabel));
    // One thread, so that work on this queue runs one piece at a time.
    m_sampleQueue.setMaxThreadCount(1);
    m_sampleQueue.setThreadPriority(QThread::HighPriority);
}

ScreenCaptureEngine::~ScreenCaptureEngine()
{
    // A stream must not outlive its receiver, and no sample may still be in flight.
    m_stream.reset();
    // Waits in the destructor's body, while the callbacks that a running sample may use still
    // exist.
    m_sampleQueue.waitForDone();
}

void ScreenCaptureEngine::setOnMetrics(std::function<void(const LuminanceMetrics &)> onMetrics)
{
    m_onMetrics = std::move(onMetrics);
}

void ScreenCaptureEngine::setOnStopped(std::function<void(const QString &)> onStopped)
{
    m_onStopped = std::move(onStopped);
}

void ScreenCaptureEngine::startCapture(quint32 displayID, ScreenStreamCompletion completion)
{
    if (!m_streamFactory) {
        completion(QStringLiteral("Screen capture is not available."));
        return;
    }
    const ScreenStreamConfiguration configuration{displayID, m_analysisWidth, m_maximumFramesPerSecond};
    m_stream = m_streamFactory(configuration, *this, m_sampleQueue);
    if (!m_stream) {
        completion(QStringLiteral("Screen capture is not available."));
        return;
    }
    m_stream->startCapture(std::move(completion));
}

void ScreenCaptureEngine::stopCapture(ScreenStreamCompletion completion)
{
    // Emptied before the stop is requested, so a second call finds no stream and completes at once
    // without an error.
    const auto stream = std::exchange(m_stream, nullptr);
    if (!stream) {
        completion(std::nullopt);
        return;
    }
    stream->stopCapture(std::move(completion));
}

void ScreenCaptureEngine::streamDidOutputSampleBuffer(ScreenFrameStream &, const ScreenSampleBuffer &sample,
                                                      ScreenStreamOutputType type)
{
    if (type != ScreenStreamOutputType::screen || !sample.isValid || !sample.imageBuffer)
        return;
    const auto metrics = LuminanceAnalyzer::analyze(*sample.imageBuffer);
    // A picture the analyzer refuses is dropped silently. The callback runs on the thread that
    // delivered the sample, so a receiver living elsewhere has to pass the result on itself.
    if (metrics && m_onMetrics)
        m_onMetrics(*metrics);
}

void ScreenCaptureEngine::streamDidStopWithError(ScreenFrameStream &, const QString &error)
{
    // m_stream stays set, so a later stopCapture is still forwarded to it.
    if (m_onStopped)
        m_onStopped(error);
}

} // namespace quenmira
