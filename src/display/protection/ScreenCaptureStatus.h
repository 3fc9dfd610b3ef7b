#pragma once

#include <QString>

namespace quenmira {

// Where screen capture stands, overall or for one display.
struct ScreenCaptureStatus {
    enum class Kind {
        suspended, // with a reason
        failed,    // with a reason
        off,
        requestingPermission,
        starting,
        capturing,
        protectionActive,
        permissionDenied,
    };

    Kind kind = Kind::off;
    // The reason of `suspended` and `failed`; empty for the other kinds.
    QString reason;

    static ScreenCaptureStatus suspended(QString reason) { return {Kind::suspended, std::move(reason)}; }
    static ScreenCaptureStatus failed(QString reason) { return {Kind::failed, std::move(reason)}; }
    static ScreenCaptureStatus of(Kind kind) { return {kind, QString()}; }

    friend bool operator==(const ScreenCaptureStatus &, const ScreenCaptureStatus &) = default;
};

// What the analysis of one display is doing.
enum class DisplayLifecycleState { disabled, calibrating, waitingForDark, protected_ /* `protected` is a keyword */, unavailable, error };

} // namespace quenmira
