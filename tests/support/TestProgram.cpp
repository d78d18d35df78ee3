#include "TestProgram.h"

#include "app/Workstation.h"
#include "database/StatementRunner.h"
#include "ui/Application.h"

#include <QTest>

namespace tovirel::test {

TestProgram::TestProgram() : m_platform(std::make_unique<FakePlatform>()) {
    setMessageBoxes(&boxes);
    // An earlier program of the run may have asked the application to end
    // (a test run by QTEST_MAIN has Qt's own application, which cannot).
    if (Application *app = Application::instance())
        app->clearTerminated();
}

TestProgram::~TestProgram() {
    m_program.reset();
    m_platform.reset();
    setMessageBoxes(nullptr);
}

QString TestProgram::configFile() const {
    return m_dir.filePath(QStringLiteral("Config.ini"));
}

void TestProgram::writeConfig(const ConfigKeys &keys) const {
    test::writeConfig(configFile(), keys);
}

bool TestProgram::start(const QString &appDir) {
    m_program.reset();
    m_program = createProgram(*m_platform, appDir.isEmpty() ? dir() : appDir);
    return m_program && m_program->mainForm;
}

void TestProgram::stop() {
    m_program.reset();
}

void TestProgram::resetPlatform() {
    m_program.reset();
    m_platform = std::make_unique<FakePlatform>();
}

bool TestProgram::centralWorkerCaughtUp(int timeoutMs) const {
    return centralWorkerCaughtUp(workstation(), timeoutMs);
}

bool TestProgram::centralWorkerCaughtUp(Workstation &workstation, int timeoutMs) {
    // A job of its own queued behind the others: its answer comes after theirs.
    auto done = std::make_shared<bool>(false);
    workstation.centralRunner()->read(
        QStringLiteral("probe"), [](db::Connection &) {},
        [done](const std::optional<db::DbError> &) { *done = true; });
    return QTest::qWaitFor([&] { return *done; }, timeoutMs);
}

} // namespace tovirel::test
