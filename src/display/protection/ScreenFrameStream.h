#pragma once

#include "display/protection/PixelBuffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace quenmira {

// The interface a screen-capture source would implement to feed captured frames to a receiver.
// The application ships no source: nothing captures the screen.

enum class ScreenStreamOutputType { screen, audio, microphone };

// One delivered sample. A sample may be invalid (dropped by the source) or carry no picture
// (a status-only frame).
struct ScreenSampleBuffer {
    bool isValid = true;
    std::optional<PixelBuffer> imageBuffer;
};

// What a receiver asks a source for.
struct ScreenStreamConfiguration {
    quint32 displayID = 0;
    int width = 0;
    qint32 maximumFramesPerSecond = 0;

    friend bool operator==(const ScreenStreamConfiguration &, const ScreenStreamConfiguration &) = default;
};

class ScreenFrameStream;

// Receives a stream's output and its end. Called on whatever queue the receiver hands the source.
class ScreenFrameReceiver
{
public:
    virtual ~ScreenFrameReceiver() = default;
    virtual void streamDidOutputSampleBuffer(ScreenFrameStream &stream, const ScreenSampleBuffer &sample,
                                             ScreenStreamOutputType type)
        = 0;
    virtual void streamDidStopWithError(ScreenFrameStream &stream, const QString &error) = 0;
};

// Completion of a start or stop: nothing on success, else the error's text.
using ScreenStreamCompletion = std::function<void(std::optional<QString> error)>;

class ScreenFrameStream
{
public:
    virtual ~ScreenFrameStream() = default;
    virtual void startCapture(ScreenStreamCompletion completion) = 0;
    virtual void stopCapture(ScreenStreamCompletion completion) = 0;
};

// Creates a stream for a configuration that delivers to receiver on sampleQueue.
using ScreenFrameStreamFactory = std::function<std::shared_ptr<ScreenFrameStream>(
    const ScreenStreamConfiguration &configuration, ScreenFrameReceiver &receiver, QThreadPool &sampleQueue)>;

} // namespace quenmira
