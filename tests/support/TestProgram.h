// The program as a widget test runs it: a folder of its own for Config.ini,
// the fake platform, the message boxes captured instead of shown, and the
// workstation with its windows, made by createProgram on that folder.
//
//   TestProgram prog;                       // a member of the test class
//   prog.writeConfig(counterKeys(f.settings()));
//   QVERIFY(prog.start());
//   prog.mainForm()->show();
//
// It ends the program before the platform and the folder, and gives the
// message boxes back to the real dialogs.
#pragma once

#include "TestConfig.h"
#include "platform/fake/FakePlatform.h"
#include "program/Program.h"
#include "ui/MessageBoxes.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tovirel::test {

class TestProgram {
public:
    TestProgram();
    ~TestProgram();
    TestProgram(const TestProgram &) = delete;
    TestProgram &operator=(const TestProgram &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The program's folder.
    QString dir() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString configFile() const;
    // Adds the keys to the folder's Config.ini.
    void writeConfig(const ConfigKeys &keys) const;

    // Makes the program on the folder (or on appDir), ending one made
    // before; false when start-up ended it before its main window.
    bool start(const QString &appDir = {});
    // Ends the program, as at the end of a run.
    void stop();

    Program &program() const { return *m_program; }
    Workstation &workstation() const { return *m_program->workstation; }
    TMainForm *mainForm() const { return m_program ? m_program->mainForm.get() : nullptr; }
    FakePlatform &platform() const { return *m_platform; }
    // A new platform in place of the old (the program must have ended).
    void resetPlatform();
    // Waits until the central link's worker has done everything asked of it
    // before now; false after the time-out.
    bool centralWorkerCaughtUp(int timeoutMs = 10000) const;
    // The same for a program made without this fixture.
    static bool centralWorkerCaughtUp(Workstation &workstation, int timeoutMs = 10000);

    CapturingMessageBoxes boxes;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<Program> m_program;
};

} // namespace tovirel::test
