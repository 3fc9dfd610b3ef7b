#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quenmira {

// The application in front, as effect suppression needs it.
struct FrontmostApplicationIdentity
{
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;

    bool operator==(const FrontmostApplicationIdentity &) const = default;
};

// A source of the frontmost application and of application activations. The activation signal is
// emitted on the main thread whenever another application (or none) comes to the front; a source
// that cannot see the desktop reports no frontmost application and never emits.
class FrontmostApplicationProviding : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The application in front now, or nothing when none is known.
    virtual std::optional<FrontmostApplicationIdentity> frontmostApplication() const = 0;

Q_SIGNALS:
    // application is the new frontmost application, or nothing when none is known.
    void applicationActivated(const std::optional<quenmira::FrontmostApplicationIdentity> &application);
};

} // namespace quenmira
