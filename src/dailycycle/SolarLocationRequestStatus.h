#pragma once

#include <QString>

namespace quenmira {

// State of the last location request.
struct SolarLocationRequestStatus
{
    enum class Case {
        idle,                 // nothing requested since the last switch of the setting
        requestingPermission, // authorisation has been asked for
        locating,             // one location request is running
        resolved,             // the last request delivered valid coordinates
        denied,               // authorisation is denied or restricted
        failed,               // the last request failed; message says why
    };

    Case kind = Case::idle;
    QString message; // only for failed

    static SolarLocationRequestStatus idle() { return {Case::idle, {}}; }
    static SolarLocationRequestStatus requestingPermission() { return {Case::requestingPermission, {}}; }
    static SolarLocationRequestStatus locating() { return {Case::locating, {}}; }
    static SolarLocationRequestStatus resolved() { return {Case::resolved, {}}; }
    static SolarLocationRequestStatus denied() { return {Case::denied, {}}; }
    static SolarLocationRequestStatus failed(QString message) { return {Case::failed, std::move(message)}; }

    bool operator==(const SolarLocationRequestStatus &) const = default;
};

} // namespace quenmira
