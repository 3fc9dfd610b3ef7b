#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace quenmira {

// The installed version and build number, as the build recorded them (QUENMIRA_VERSION and
// QUENMIRA_BUILD); absent when the build left them empty.
struct ApplicationInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> build;

    static ApplicationInfo current();

    // As the About window shows them: "—" for an absent value.
    QString displayedVersion() const;
    QString displayedBuild() const;
    // "Version 0.1.0 (1)".
    QString versionLine() const;

    // As update checks compare them: version "0" when absent; build 0 when absent or not a whole
    // decimal number (optional sign, then digits) in range.
    QString installedVersion() const;
    qint64 installedBuild() const;
};

// Whether the process runs under a test host, where the update controller must never start:
// the environment holds QUENMIRA_TEST_HOST (whatever its value). The test build sets it for every
// test and every process a test starts.
bool isRunningUnderTestHost(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace quenmira
