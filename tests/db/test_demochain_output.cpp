// The demo-chain generator's files: the same options give the same bytes
// (tests and benchmarks compare runs), another seed gives another chain, and
// bad options are refused.
#include "DemoChain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace demo = tovirel::demochain;

namespace {

// Maps each file name to the SHA-256 of its content. A file that cannot be opened is left out, so
// it shows up as a missing key when two folders are compared.
QMap<QString, QByteArray> digests(const QString &dir) {
    QMap<QString, QByteArray> out;
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

// Generates a chain that differs only by folder, size and seed. The summary is dropped; callers
// look at the files or at the error text.
bool run(const QString &dir, int products, quint64 seed, QString *error) {
    demo::Options o;
    o.products = products;
    o.seed = seed;
    // A fixed day, because dates in the chain are counted from it. With the current date, two runs
    // on either side of midnight could differ.
    o.today = QDate(2024, 3, 5);
    o.outDir = dir;
    demo::Summary summary;
    return demo::generate(o, &summary, error);
}

} // namespace

class TestDemochainOutput : public QObject {
    Q_OBJECT

private slots:
    void sameOptionsSameFiles() {
        // Folders a and b get the same seed, c another one. They are removed when the slot ends.
        QTemporaryDir a, b, c;
        QString error;
        QVERIFY2(run(a.path(), 2000, 7, &error), qPrintable(error));
        QVERIFY2(run(b.path(), 2000, 7, &error), qPrintable(error));
        QVERIFY2(run(c.path(), 2000, 8, &error), qPrintable(error));
        const auto da = digests(a.path());
        // QMap returns its keys sorted by character code, which puts the capital C of ChequeList
        // before the small letters.
        QCOMPARE(da.keys(),
                 QStringList({"ChequeList.tsv", "analog.tsv", "apteki.tsv", "cheques.tsv",
                              "load.sql", "mnn.tsv", "products.tsv", "stock.tsv"}));
        // Compares names and digests together, so an extra file fails as well as a changed byte.
        QCOMPARE(digests(b.path()), da);
        const auto dc = digests(c.path());
        QVERIFY(dc.value("stock.tsv") != da.value("stock.tsv"));
        QVERIFY(dc.value("products.tsv") != da.value("products.tsv"));
        // The fixed part of the shape does not move with the seed.
        QCOMPARE(dc.value("apteki.tsv").size(), da.value("apteki.tsv").size());
    }

    void scalesWithProducts() {
        QTemporaryDir a;
        demo::Options o;
        o.products = 500;
        o.today = QDate(2024, 3, 5);
        o.outDir = a.path();
        demo::Summary s;
        QString error;
        QVERIFY2(demo::generate(o, &s, &error), qPrintable(error));
        QHash<QString, qint64> rows;
        for (const auto &t : std::as_const(s.tables))
            rows.insert(t.table, t.rows);
        QCOMPARE(rows.value("products"), 500);
        // The number of pharmacies is fixed and does not shrink with the products.
        QCOMPARE(rows.value("apteki"), demo::kPharmacyCount);
        QVERIFY(rows.value("stock") > 500);
        // Each file has as many lines as rows were counted for it.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            QFile f(QDir(a.path()).filePath(it.key() + ".tsv"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Holds only if the last row also ends in a line feed and no field contains a raw one.
            QCOMPARE(f.readAll().count('\n'), it.value());
        }
    }

    void refusesBadOptions() {
        QTemporaryDir a;
        QString error;
        // One below the minimum, the nearest value that must be refused.
        QVERIFY(!run(a.path(), demo::kMinProducts - 1, 1, &error));
        QVERIFY(!error.isEmpty());
        demo::Options o;
        o.outDir = a.path(); // no day to count from
        demo::Summary s;
        QVERIFY(!demo::generate(o, &s, &error));
    }
};

QTEST_GUILESS_MAIN(TestDemochainOutput)
#include "test_demochain_output.moc"
