// The general error report: what the pharmacist reads for each kind of
// failure that leaves an event handler. The windows layer's errors for the
// user keep their text; a fault of the program reads in Russian, its own
// text kept for standard error.
#include "database/DbError.h"
#include "settings/IniFile.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "windows/Window.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

Q_DECLARE_METATYPE(std::exception_ptr)

using namespace tovirel;

namespace {

template <class E> std::exception_ptr thrown(const E &e) {
    try {
        throw e;
    } catch (...) {
        return std::current_exception();
    }
}

// A handler that fails inside the event loop.
class Failing : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *) override { throw std::out_of_range("vector::_M_range_check"); }
};

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
    CapturingMessageBoxes m_boxes;

private slots:
    void initTestCase() {
        setUserTextOf(&userTextOf);
        setMessageBoxes(&m_boxes);
    }
    void cleanupTestCase() { setMessageBoxes(nullptr); }

    void texts_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        const QString fault = QStringLiteral("\n\rВнутренняя ошибка программы.");
        QTest::newRow("a field the result lacks, with what failed")
            << thrown(std::runtime_error("Field 'code' not found"))
            << QStringLiteral("Товар, пробитый на кассе, не открыт.")
            << QStringLiteral("Товар, пробитый на кассе, не открыт.") + fault;
        QTest::newRow("a fault with nothing said of what failed")
            << thrown(std::logic_error("bad")) << QString()
            << QStringLiteral("Действие не выполнено.") + fault;
        QTest::newRow("an exception of no standard kind") << thrown(42) << QString()
                                                          << QStringLiteral("Действие не выполнено.") + fault;
        QTest::newRow("a database's failure: the box of its kind")
            << thrown(db::DbError(db::DbError::Execute, QStringLiteral("Table 'x.stock' doesn't exist")))
            << QString()
            << QStringLiteral("Ошибка выполнения запроса\n\rTable 'x.stock' doesn't exist");
        QTest::newRow("a database's failure after what failed")
            << thrown(db::DbError(db::DbError::Connect, QStringLiteral("Can't connect")))
            << QStringLiteral("Поиск по МНН не выполнен.")
            << QStringLiteral("Поиск по МНН не выполнен.\n\rОшибка подключения к серверу\n\rCan't connect");
        QTest::newRow("a text written for the user")
            << thrown(UserError(QStringLiteral("'12a' is not a valid integer value"))) << QString()
            << QStringLiteral("'12a' is not a valid integer value");
        QTest::newRow("the settings file's refusal")
            << thrown(IniEncodingError(QStringLiteral("€"))) << QString()
            << IniEncodingError(QStringLiteral("€")).text();
    }
    void texts() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, what);
        QFETCH(QString, text);
        QCOMPARE(errorText(error, what), text);
    }

    // A handler's fault reaches the report through the event loop, naming
    // the window it happened in and none of the fault's own words.
    void aFailingHandlerNamesItsWindow() {
        Failing w;
        w.setWindowTitle(QStringLiteral("Подробная информация"));
        w.resize(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(&w, Qt::LeftButton);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(m_boxes.boxes[0].icon, MessageBoxes::Icon::Error);
        QCOMPARE(m_boxes.boxes[0].text,
                 QStringLiteral("Действие в окне «Подробная информация» не выполнено.\n\r"
                                "Внутренняя ошибка программы."));
    }
};

int main(int argc, char *argv[]) {
    Application app(argc, argv);
    TestErrorReport t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_error_report.moc"
