// SPDX-License-Identifier: MIT
#pragma once

#include "program_driver.h"

#include <QObject>
#include <QStringList>

#include <utility>

namespace tavrel::test {

// What the program's test programs derive from: the shared server, set up for the whole
// program, and the test's own guard places, made for each test function.
class ProgramTest : public QObject {
    Q_OBJECT

protected:
    // `tools`: what the tests run beyond the server's own.
    explicit ProgramTest(QStringList tools = {}) : tools_(std::move(tools)) {}

    ProgramFixture fixture_;

private slots:
    void initTestCase() { fixture_.SetUpOrFail(tools_); }
    void init() { fixture_.InitOrSkip(); }
    void cleanup() { fixture_.Cleanup(); }
    void cleanupTestCase() { fixture_.TearDown(); }

private:
    QStringList tools_;
};

} // namespace tavrel::test
