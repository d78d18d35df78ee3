// The till log's line splitting, field reading and file-level rules, which
// lines make a cheque, and the seven-day clean-up of the log folder.

#include "workers/loader/LogCheques.h"
#include "workers/loader/LogFiles.h"
#include "workers/loader/LogLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bit>

using namespace tovirel::loader;

namespace {

// Unlike the other control characters in these rows, which cut a field, this one is dropped and
// the text on both sides of it is joined: "4607" GS "001" reads as 4607001.
const QChar GS(0x1D);

// The CR LF marks the line as finished, so parseLogFile does not hold it back as a half-written
// tail. toLatin1 cannot carry Cyrillic, so rows that need such letters build their bytes by hand
// or with toUtf8.
QByteArray logLine(const QString &fields) {
    return fields.toLatin1() + "\r\n";
}

} // namespace

// Qt Test runs every private slot as a test. Before a slot such as split it calls split_data, if
// there is one, and then runs the slot once for each row added there. The two names must stay
// paired, and the column names must match the QFETCH variables.
class TestLogLines : public QObject {
    Q_OBJECT

private slots:
    // The rule behind these rows: a run of blanks with at most one ";" in it is a single
    // separator, and each further ";" adds one empty field. Fields are found by position later on,
    // so a field too many or too few would shift everything after it.
    void split_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");

        QTest::newRow("semicolons") << "1;2;3" << QStringList{"1", "2", "3"};
        // Date and time land in two fields whether a blank or a ";" stands between them, so the
        // fields after them keep their positions in both spellings.
        QTest::newRow("blank or ; between date and time")
            << "7;07.05.2024 09:05:03;11" << QStringList{"7", "07.05.2024", "09:05:03", "11"};
        QTest::newRow("blanks around ;") << "a ; b\t;c" << QStringList{"a", "b", "c"};
        QTest::newRow("leading and trailing blanks") << "  a;b  " << QStringList{"a", "b"};
        QTest::newRow("two ; give an empty field") << "a;;b" << QStringList{"a", "", "b"};
        QTest::newRow("three ; give two") << "a;;;b" << QStringList{"a", "", "", "b"};
        // Read this row together with the next one: "a;b;" gives three fields and "a;b; " gives
        // two, because the blank after the last ";" joins it into one separator with nothing
        // behind it. fileTrailingSemicolonBeforeCrLf relies on the first case.
        QTest::newRow("; at the end adds an empty field") << "a;b;" << QStringList{"a", "b", ""};
        QTest::newRow("; then blanks at the end adds none") << "a;b; " << QStringList{"a", "b"};
        QTest::newRow("leading ; gives an empty first field") << ";a" << QStringList{"", "a"};
        QTest::newRow("quoted field keeps blanks and ;")
            << "'a b;c';d" << QStringList{"a b;c", "d"};
        // Inside quotes, two quotes stand for one and do not close the field: 'it''s' reads as
        // it's. In the next row the outer pair of '''' encloses one doubled quote, which leaves a
        // single quote as the text.
        QTest::newRow("doubled quote inside quotes") << "'it''s';x" << QStringList{"it's", "x"};
        QTest::newRow("only a doubled quote") << "'''';x" << QStringList{"'", "x"};
        QTest::newRow("empty quoted field") << "'';x" << QStringList{"", "x"};
        // The missing quote is no error here. That is why a line cut inside a quoted code needs
        // separate care: its open quote would otherwise run on into the line written behind it, as
        // cutAndOverlongLines checks.
        QTest::newRow("unclosed quote runs to the end") << "a;'b c" << QStringList{"a", "b c"};
        // A closing quote ends the field even with no separator behind it, so 'ab'cd gives two
        // fields. The opposite case follows: a quote that does not start a field is ordinary text.
        QTest::newRow("text right after a closing quote is a new field")
            << "'ab'cd;e" << QStringList{"ab", "cd", "e"};
        QTest::newRow("quote inside an unquoted field is kept")
            << "ab'c;d" << QStringList{"ab'c", "d"};
        // The literal is written in pieces because a hex escape takes in every hex digit that
        // follows: "\x01b" would be one escape, not the character 1 and then a "b".
        QTest::newRow("control characters separate") << QString("a\x01"
                                                                "b\x1f"
                                                                "c")
                                                     << QStringList{"a", "b", "c"};
        QTest::newRow("group separators are removed")
            << "4607" + QString(GS) + "001;x" + GS << QStringList{"4607001", "x"};
        // The removed character does not count as a blank. "a;" followed by a blank would give one
        // field, but here the ";" still counts as the last character and adds its empty field.
        QTest::newRow("group separator between ; and end")
            << QString("a;%1").arg(GS) << QStringList{"a", ""};
        QTest::newRow("group separator inside quotes")
            << QString("'a%1b'").arg(GS) << QStringList{"ab"};
        QTest::newRow("Cyrillic is not a separator")
            << "Анальгин;таб" << QStringList{"Анальгин", "таб"};
        // No text gives no fields at all, not one empty field. An empty line can therefore be told
        // from a line holding an empty quoted field.
        QTest::newRow("empty line") << "" << QStringList{};
        QTest::newRow("blank line") << " \t " << QStringList{};
    }
    void split() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(splitLogLine(line), fields);
    }

    // Halves go to the even neighbour: 2.5 and 1.5 both become 2, and 3.5 becomes 4. Rounding
    // halves away from zero, as std::round does, would fail on 2.5, 0.5 and -2.5. The other rows
    // show that values off the half go to the nearest number.
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("3.5") << 3.5 << 4;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-3.5") << -3.5 << -4;
        QTest::newRow("2.4") << 2.4 << 2;
        QTest::newRow("2.6") << 2.6 << 3;
        QTest::newRow("-1") << -1.0 << -1;
    }
    void rounding() {
        QFETCH(double, value);
        QFETCH(int, rounded);
        // The expected value is wrapped in an optional so that a refused quantity fails the
        // comparison. Unwrapped with a default of 0, it would pass for the row 0.5.
        QCOMPARE(roundQuantity(value), std::optional<int>(rounded));
    }

    // Checks the field positions, counted from 0: transaction number 0, date 1, time 2, type 3,
    // cheque number 5, code 7, price 9, quantity 10 and sum 11. Fields 4, 6 and 8 are not looked
    // at here.
    void parseProductLine() {
        // The code is quoted and has a group separator in its middle, so it must come out as
        // 4607001. The quantity 2.5 is stored as 2, by the same rounding of halves to even, and
        // the date is turned round into year, month, day so that texts sort by time.
        const auto row = parseLogLine("1042;07.05.2024;09:05:03;11;1;318;0;'4607" + QString(GS) +
                                      "001';x;125.40;2.5;0");
        QVERIFY(row);
        QCOMPARE(row->trunNum, 1042);
        QCOMPARE(row->dateTime, QStringLiteral("2024-05-07 09:05:03"));
        QCOMPARE(row->trunType, 11);
        QCOMPARE(row->chequeNum, 318);
        QCOMPARE(row->code, QStringLiteral("4607001"));
        QCOMPARE(row->price, 125.40);
        QCOMPARE(row->positionCount, 2);
        QCOMPARE(row->chequeSum, 0.0);
    }

    // Blanks alone separate the fields here. The pair of quotes holds the place of the empty code:
    // without it the x would be taken as the code, and the line would have eleven fields, one
    // short of the twelve needed.
    void parseClosingLine() {
        // Single-digit day, month and time parts still make a sortable text.
        const auto row =
            parseLogLine(QStringLiteral("77 7.5.2024 9:5:3 55 1 319 0 '' x 0 0 250.80"));
        QVERIFY(row);
        QCOMPARE(row->dateTime, QStringLiteral("2024-05-07 09:05:03"));
        QCOMPARE(row->trunType, 55);
        QCOMPARE(row->chequeNum, 319);
        QCOMPARE(row->code, QString());
        QCOMPARE(row->chequeSum, 250.80);
    }

    // The price, the quantity's rounding, the sum and the numbers read to the
    // same bits as Qt's own conversion reads them, in the plain form and
    // around it: the longest plain texts, minus zero, a sign, an exponent,
    // blanks, a point at either end.
    void numbersReadAsQtReadsThem_data() {
        // Each row has one text for the real fields and one for the whole-number fields. No
        // expected values are written down, because the test asks Qt for them. A row may therefore
        // hold a text Qt refuses, as long as the parser refuses it too.
        QTest::addColumn<QString>("real");
        QTest::addColumn<QString>("integer");
        QTest::newRow("plain") << "125.40"
                               << "318";
        QTest::newRow("no fraction") << "7"
                                     << "0";
        QTest::newRow("negative") << "-0.1"
                                  << "-42";
        QTest::newRow("three tenths") << "0.3"
                                      << "3";
        QTest::newRow("a price of many cents") << "9876.53"
                                               << "1";
        // Minus zero equals plus zero under ==, so only a comparison of bits can tell whether the
        // sign was kept.
        QTest::newRow("minus zero") << "-0.00"
                                    << "-0";
        QTest::newRow("leading zeros") << "000012.5000"
                                       << "007";
        // Fifteen significant digits are what a double is sure to keep, so this row and the next
        // stand on either side of that limit.
        QTest::newRow("15 digits") << "1234567.89012345"
                                   << "123456789012345";
        QTest::newRow("16 digits") << "12345678.90123456"
                                   << "1234567890123456";
        // The whole number is the largest a qint64 can hold. Gathering its digits in a narrower
        // type, or going through a double, would change it.
        QTest::newRow("a tenth of many places") << "0.100000000000001"
                                                << "9223372036854775807";
        QTest::newRow("plus sign") << "+3.25"
                                   << "+12";
        QTest::newRow("exponent") << "1.5e3"
                                  << "15";
        QTest::newRow("point first and last") << ".5"
                                              << "5";
        QTest::newRow("point last") << "5."
                                    << "5";
        QTest::newRow("blanks round it") << " 2.5"
                                         << "8 ";
    }
    void numbersReadAsQtReadsThem() {
        // One row covers four fields: the whole number is used for the transaction and the cheque,
        // the real number for the price and the sum. The quantity stays at 1, so a refusal can
        // come only from the text under test.
        QFETCH(QString, real);
        QFETCH(QString, integer);
        // The fields themselves are cut at blanks and semicolons: the
        // fields are given as the line's split gives them.
        const QStringList fields{integer, "07.05.2024", "09:05:03", "11", "1", integer,
                                 "0",     "C1",         "x",        real, "1", real};
        QString reason;
        const auto row = parseLogFields(fields, &reason);
        bool realOk = false, intOk = false;
        const double qtReal = real.toDouble(&realOk);
        const qint64 qtInt = integer.toLongLong(&intOk);
        // The line must be accepted exactly when Qt accepts both texts. When both sides refuse,
        // there is no row to compare and the test ends there.
        QCOMPARE(bool(row), realOk && intOk);
        if (!row)
            return;
        // Compared as bits, since == would let -0.0 pass for 0.0. A last-digit difference from
        // Qt's own conversion fails as well.
        QCOMPARE(std::bit_cast<quint64>(row->price), std::bit_cast<quint64>(qtReal));
        QCOMPARE(std::bit_cast<quint64>(row->chequeSum), std::bit_cast<quint64>(qtReal));
        QCOMPARE(row->trunNum, qtInt);
        QCOMPARE(row->chequeNum, qtInt);
    }

    // Every row but the first and the last changes one thing in a line that reads. The line is
    // checked unchanged first, so that a refusal can be put down to that one change.
    void unparsable_data() {
        QTest::addColumn<QString>("line");
        const QString good = "1;07.05.2024;09:05:03;11;1;318;0;C1;x;125.40;1;0";
        QVERIFY(parseLogLine(good));
        QTest::newRow("too few fields") << "1;07.05.2024;09:05:03;11;1;318;0;C1;x;125.40;1";
        QTest::newRow("number not a number") << QString(good).replace(0, 1, "x");
        // The text has the right form but names a day that does not exist, so checking the pattern
        // of digits and points is not enough.
        QTest::newRow("bad date") << QString(good).replace("07.05.2024", "31.02.2024");
        QTest::newRow("date with - ") << QString(good).replace("07.05.2024", "2024-05-07");
        QTest::newRow("bad time") << QString(good).replace("09:05:03", "25:05:03");
        QTest::newRow("time without seconds") << QString(good).replace("09:05:03", "09:05");
        QTest::newRow("type not a number") << QString(good).replace(";11;", ";xx;");
        QTest::newRow("comma as decimal separator") << QString(good).replace("125.40", "125,40");
        // The pattern ";1;0" occurs once in the line, at its end, so only the quantity is changed.
        // The earlier ";1;" is followed by 318 and stays as it is.
        QTest::newRow("quantity not a number") << QString(good).replace(";1;0", ";one;0");
        // Taking off the last 0 leaves a ";" at the end, which still gives a twelfth, empty field.
        // The line is refused because that field is not a number, not because a field is missing.
        QTest::newRow("sum missing") << QString(good).chopped(1) + "";
        QTest::newRow("garbage") << "@@@ ### !!!";
    }
    void unparsable() {
        QFETCH(QString, line);
        QVERIFY(!parseLogLine(line));
    }

    // The last line has no line end and would read without complaint, with the sum 12.3 in place
    // of 12.35. It must be neither a row nor a skipped line, only flagged. The second call reads
    // all the bytes again from the start and finds the line complete.
    void fileHoldsBackAHalfWrittenLastLine() {
        QByteArray bytes =
            logLine("1;07.05.2024;09:05:03;11;1;318;0;C1;x;10;1;0") +
            logLine("2;07.05.2024;09:05:04;55;1;318;0;;x;0;0;10") +
            "3;07.05.2024;09:06:00;55;1;319;0;;x;0;0;12.3"; // the till stopped at "12.3"
        LogContent c = parseLogFile(bytes);
        QCOMPARE(c.rows.size(), 2u);
        QVERIFY(c.heldBackTail);
        QCOMPARE(c.skippedLines, 0);

        bytes += "5\r\n"; // the till finished the line
        c = parseLogFile(bytes);
        QCOMPARE(c.rows.size(), 3u);
        QVERIFY(!c.heldBackTail);
        QCOMPARE(c.rows[2].chequeSum, 12.35);
    }

    // With false as the second argument, a last line without a line end is read like any other.
    // This is for a day the till no longer writes to, where waiting for the line end would lose
    // the closing line and its cheque.
    void aFinishedDaysLastLineCountsAsItStands() {
        const QByteArray bytes = logLine("1;07.05.2024;09:05:03;11;1;318;0;C1;x;10;1;0") +
                                 "2;07.05.2024;23:59:59;55;1;318;0;;x;0;0;10";
        const LogContent c = parseLogFile(bytes, false);
        QCOMPARE(c.rows.size(), 2u);
        QVERIFY(!c.heldBackTail);
        QCOMPARE(c.rows[1].trunType, 55);
        QCOMPARE(c.rows[1].line, 2);
    }

    // The type is looked at before the rest of the line. Type 40 has a comma in its price and type
    // 63 has too few fields, yet neither counts as skipped. They do count as lines, so the product
    // line behind them is number 3.
    void linesOfOtherKindsArePassedOverWhateverTheyHold() {
        const QByteArray bytes = logLine("1;07.05.2024;09:05:03;40;1;318;0;;x;260,00;;") +
                                 logLine("2;07.05.2024;09:05:04;63;shift report") +
                                 logLine("3;07.05.2024;09:05:05;11;1;318;0;C1;x;10;1;0");
        const LogContent c = parseLogFile(bytes);
        QCOMPARE(c.rows.size(), 1u);
        QCOMPARE(c.rows[0].line, 3);
        QCOMPARE(c.skippedLines, 0);
    }

    // The texts are compared whole, so a change of wording in the parser must be repeated here.
    // Each reason quotes the text as it stands in the log, which lets the line be found again.
    void reasonsNameTheFieldAndItsText_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        const QString good = "1;07.05.2024;09:05:03;11;1;318;0;C1;x;125.40;1;0";
        QTest::newRow("comma") << QString(good).replace("125.40", "260,00")
                               << "цена «260,00» не число";
        QTest::newRow("too few") << "1;07.05.2024;09:05:03;11"
                                 << "в строке 4 полей, нужно не меньше 12";
        // The date and the time are quoted together with a blank between them, although the line
        // has a ";" there.
        QTest::newRow("date") << QString(good).replace("07.05.2024", "31.02.2024")
                              << "дата и время «31.02.2024 09:05:03» не читаются";
        // The replacement code has 16 characters, one more than the limit. It is refused, not
        // shortened, since a shortened code could match another product.
        QTest::newRow("code too long") << QString(good).replace(";C1;", ";'1234567890123456';")
                                       << "код товара «1234567890123456» длиннее 15 символов";
        // 1e39 is a valid double but lies above the largest float, about 3.4e38. It gets the
        // out-of-range reason and not the one for text that is no number.
        QTest::newRow("price beyond a float")
            << QString(good).replace("125.40", "1e39") << "цена «1e39» вне допустимого диапазона";
    }
    void reasonsNameTheFieldAndItsText() {
        QFETCH(QString, line);
        QFETCH(QString, reason);
        const LogContent c = parseLogFile(line.toUtf8() + "\r\n");
        QCOMPARE(c.rows.size(), 0u);
        QCOMPARE(c.badLines.size(), 1u);
        QCOMPARE(c.badLines[0].reason, reason);
        QCOMPARE(c.badLines[0].line, 1);
    }

    // Which cheque a line that does not read spoils. Lines: "P n" a product
    // line of cheque n, "C n" its closing line, "Bn" a bad line of cheque n,
    // "B?" one whose cheque cannot be told; cells: the closed cheques by
    // number, the spoilt ones, the lines reported on their own.
    void badLinesSpoilTheirCheques_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("spoilt");
        QTest::addColumn<QString>("unread");
        QTest::newRow("its own cheque only")
            << QStringList{"P 1", "P 2", "B1", "C 2", "C 1"} << false << "2"
            << "1:3"
            << "";
        QTest::newRow("a number used again starts afresh")
            << QStringList{"P 1", "B1", "C 1", "P 1", "C 1"} << false << "1"
            << "1:2"
            << "";
        QTest::newRow("unknown cheque while one is open")
            << QStringList{"P 1", "B?", "C 1", "P 2", "C 2"} << false << "2"
            << "1:2"
            << "";
        QTest::newRow("unknown cheque between cheques")
            << QStringList{"P 1", "C 1", "B?", "P 2", "C 2"} << false << "1 2"
            << ""
            << "3";
        QTest::newRow("a cheque left open long ago is not under way")
            << QStringList{"P 1", "P 2", "C 2", "B?", "P 3", "C 3"} << false << "2 3"
            << ""
            << "4";
        // B1C is a closing line with an unreadable price. Its number and type still tell that it
        // belongs to cheque 1, which is listed as spoilt although no good closing line follows.
        QTest::newRow("a bad closing line")
            << QStringList{"P 1", "B1C", "P 2", "C 2"} << false << "2"
            << "1:2"
            << "";
        QTest::newRow("its cheque not closed yet today")
            << QStringList{"P 1", "B1", "P 2", "C 2"} << false << "2"
            << ""
            << "";
        QTest::newRow("its cheque never closed on a finished day")
            << QStringList{"P 1", "B1", "P 2", "C 2"} << true << "2"
            << ""
            << "2";
    }
    void badLinesSpoilTheirCheques() {
        QFETCH(QStringList, lines);
        QFETCH(bool, finished);
        QFETCH(QString, closed);
        QFETCH(QString, spoilt);
        QFETCH(QString, unread);
        QByteArray bytes;
        // Turns the short codes into log lines. The transaction number is the position counted
        // from 1, which is also the line number the expected cells refer to. The position from 0
        // becomes the last digit of a closing line's seconds, so a row can hold at most ten lines.
        for (int i = 0; i < lines.size(); ++i) {
            const QString &l = lines[i];
            // The cheque number is one character: the second in "B1", the third in "P 1" and "C
            // 1". A number of two digits would be cut to its first.
            const QString cheque = l.mid(l.startsWith(QLatin1Char('B')) ? 1 : 2, 1);
            // Product and closing lines read without error. The last branch writes "1,5" as the
            // price, which makes the line bad while its cheque number and type can still be read.
            // "B?" has no fields to read either from.
            if (l.startsWith(QLatin1String("P ")))
                bytes += logLine(QStringLiteral("%1;07.05.2024;09:00:00;11;1;%2;0;C1;x;10;1;0")
                                     .arg(i + 1)
                                     .arg(cheque));
            else if (l.startsWith(QLatin1String("C ")))
                bytes += logLine(QStringLiteral("%1;07.05.2024;09:00:0%2;55;1;%3;0;;x;0;0;10")
                                     .arg(i + 1)
                                     .arg(i)
                                     .arg(cheque));
            else if (l == QLatin1String("B?"))
                bytes += logLine(QStringLiteral("@@@ garbage"));
            else
                bytes += logLine(QStringLiteral("%1;07.05.2024;09:00:00;%2;1;%3;0;C1;x;1,5;1;0")
                                     .arg(i + 1)
                                     .arg(l.endsWith(QLatin1Char('C')) ? 55 : 11)
                                     .arg(cheque));
        }
        const LogContent log = parseLogFile(bytes);
        // The day's state goes only to gatherCheques. Every line built above has its line end, so
        // parseLogFile has nothing to hold back in either case.
        const DayCheques day = gatherCheques(log, finished);
        QStringList got;
        for (const LogCheque &c : day.closed)
            got << QString::number(c.num);
        QCOMPARE(got.join(' '), closed);
        got.clear();
        for (const SpoiltCheque &c : day.spoilt)
            got << QStringLiteral("%1:%2").arg(c.num).arg(c.badLine);
        QCOMPARE(got.join(' '), spoilt);
        got.clear();
        for (const BadLine &b : day.unread)
            got << QString::number(b.line);
        QCOMPARE(got.join(' '), unread);
    }

    // A line cut short (a power cut) with the next one written behind it,
    // and lines far longer than real ones: what is read, what is reported
    // and for which cheque.
    void cutAndOverlongLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows"); // "transaction:cheque:code"
        QTest::addColumn<QStringList>("bad");  // "line:cheque" ("-": none read)
        // The whole line that follows the cut one. Its own quotes matter: a reader still inside
        // the cut line's open quote would take the one before C1 as the closing quote.
        const QByteArray next = "2;07.05.2024;09:00:01;11;1;6;0;'C1';x;10;1;0\r\n";
        // The cut part is reported for cheque 5, whose number was written before the cut, and the
        // line behind it is still read as transaction 2. Losing both would also harm cheque 6,
        // which has nothing wrong with it.
        QTest::newRow("cut inside a quoted code") << "1;07.05.2024;09:00:00;11;1;5;0;'B" + next
                                                  << QStringList{"2:6:C1"} << QStringList{"1:5"};
        QTest::newRow("cut right after a separator")
            << QByteArray("1;07.05.2024;09:00:00;11;1;5;0;'B1';x;"
                          "2;07.05.2024 09:00:01;55;1;6;0;;;0;0;10\r\n")
            << QStringList{"2:6:"} << QStringList{"1:5"};
        // All twelve fields of the first line were written, but its sum 10 now runs into the 2 of
        // the next transaction and looks like 102. Since the sum cannot be relied on, the line is
        // reported and not read.
        QTest::newRow("cut before its line end") << "1;07.05.2024;09:00:00;55;1;5;0;;;0;0;10" + next
                                                 << QStringList{"2:6:C1"} << QStringList{"1:5"};
        // Three lines run together up to one line end. Both cut pieces are reported with the same
        // line number, because lines are counted by their line ends.
        QTest::newRow("two cuts on one line")
            << "1;07.05.2024;09:00:00;11;1;5;0;'B1" +
                   QByteArray("3;07.05.2024;09:00:00;12;1;5;0;'B") + next
            << QStringList{"2:6:C1"} << QStringList{"1:5", "1:5"};
        // A cut piece of a type that is passed over gives no bad line, just as a whole line of
        // that type does not.
        QTest::newRow("a cut line of a type not uploaded")
            << "1;07.05.2024;09:00:00;40;1;5;0;'pay" + next << QStringList{"2:6:C1"}
            << QStringList();
        QTest::newRow("blanks before a whole line")
            << QByteArray("  \t1;07.05.2024 09:00:00;11;1;5;0;'B1';x;10;1;0\r\n")
            << QStringList{"1:5:B1"} << QStringList();
        // Two texts here resemble a line start. One date and time stands inside a quoted field
        // with no number before it. The other follows a number, but has an x where the type would
        // be. The line must stay whole and give a single row.
        QTest::newRow("a date and time inside a field, no line start")
            << QByteArray("1;07.05.2024;09:00:00;11;1;5;0;'B1';'до 01.01.2025 10:00:00';10;1;0;"
                          "7;01.01.2025 10:00:00;x\r\n")
            << QStringList{"1:5:B1"} << QStringList();
        // The first twelve fields are good, yet the line is refused for its length alone. Its
        // cheque number is still read from the beginning, so the right cheque is spoilt, and the
        // reading goes on with the next line.
        QTest::newRow("an over-long product line")
            << "1;07.05.2024;09:00:00;11;1;5;0;'B1';x;10;1;0" + QByteArray(kMaxLineChars, ';') +
                   "\r\n" + next
            << QStringList{"2:6:C1"} << QStringList{"1:5"};
        QTest::newRow("an over-long line of separators alone")
            << QByteArray(3 * kMaxLineChars, ';') + "\r\n" + next << QStringList{"2:6:C1"}
            << QStringList{"1:-"};
        QTest::newRow("an over-long line of a type not uploaded")
            << "1;07.05.2024;09:00:00;40;1;5;0;" + QByteArray(kMaxLineChars, 'x') + "\r\n" + next
            << QStringList{"2:6:C1"} << QStringList();
        // The padding brings the line to exactly kMaxLineChars, not counting CR LF. With the
        // over-long rows above, this fixes the limit as inclusive. The padding falls into a
        // thirteenth field, which is ignored.
        const QByteArray longest = "1;07.05.2024;09:00:00;11;1;5;0;'B1';x;10;1;0;";
        QTest::newRow("a line of the longest length is read")
            << longest + QByteArray(kMaxLineChars - longest.size(), 'x') + "\r\n"
            << QStringList{"1:5:B1"} << QStringList();
        // The sum 10 and the number 1001 run together as 101001. The number must come out as 1001,
        // the one after transaction 1000, and not as 101001 or 1.
        QTest::newRow("a cut between the digits of a number and the next transaction's")
            << "1000;07.05.2024;09:00:00;55;1;5;0;;;0;0;10" +
                   QByteArray("1001;07.05.2024;09:00:01;11;1;6;0;'C1';x;10;1;0\r\n")
            << QStringList{"1001:6:C1"} << QStringList{"1:5"};
    }
    void cutAndOverlongLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, bad);
        const LogContent c = parseLogFile(bytes, false);
        QStringList gotRows;
        for (const LogRow &r : c.rows)
            gotRows << QStringLiteral("%1:%2:%3").arg(r.trunNum).arg(r.chequeNum).arg(r.code);
        QCOMPARE(gotRows, rows);
        QStringList gotBad;
        // The cheque number is optional in a bad line, and a dash stands for none. Printing 0
        // instead would look like a cheque of that number.
        for (const BadLine &b : c.badLines)
            gotBad << QStringLiteral("%1:%2").arg(b.line).arg(
                b.chequeNum ? QString::number(*b.chequeNum) : QStringLiteral("-"));
        QCOMPARE(gotBad, bad);
    }

    // The bad line sits between two good ones, so this also shows that the reading goes on after
    // it. The rows keep their order, and the closing line is the second of them.
    void fileSkipsAGarbageLineAndKeepsTheRest() {
        const QByteArray bytes = logLine("1;07.05.2024;09:05:03;11;1;318;0;C1;x;10;1;0") +
                                 "\x01\xff garbage;;\r\n\r\n" +
                                 logLine("2;07.05.2024;09:05:04;55;1;318;0;;x;0;0;10");
        const LogContent c = parseLogFile(bytes);
        QCOMPARE(c.rows.size(), 2u);
        QCOMPARE(c.skippedLines, 1); // the empty line is not counted
        QCOMPARE(c.rows[1].trunType, 55);
    }

    void fileTrailingSemicolonBeforeCrLf() {
        // CR LF ends the line: the ";" before it is the line's last character
        // and adds an empty field, which is not a number.
        const QByteArray withSum = logLine("1;07.05.2024;09:05:03;11;1;318;0;C1;x;10;1;0;");
        // The two lines differ only in whether the sum is written. With it, the last ";" adds a
        // thirteenth field that nobody reads. Without it, the empty field is the twelfth, the sum
        // itself, and the line is refused.
        const QByteArray emptySum = logLine("1;07.05.2024;09:05:03;11;1;318;0;C1;x;10;1;");
        QCOMPARE(splitLogLine(QString::fromLatin1(withSum.chopped(2))).size(), 13);
        QCOMPARE(splitLogLine(QString::fromLatin1(emptySum.chopped(2))).size(), 12);
        LogContent c = parseLogFile(withSum);
        QCOMPARE(c.rows.size(), 1u);
        QCOMPARE(c.rows[0].chequeSum, 0.0);
        c = parseLogFile(emptySum);
        QCOMPARE(c.rows.size(), 0u);
        QCOMPARE(c.skippedLines, 1);
    }

    // The two rows cover both treatments of the unfinished last line and both encodings. Each run
    // changes the two together, so a failure in one row can come from either.
    void aBusyDaysLogReadsAsItsLinesDo_data() {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("cp1251");
        QTest::newRow("today's, half a line at the end") << false << false;
        QTest::newRow("a finished day's, in the code page") << true << true;
    }
    void aBusyDaysLogReadsAsItsLinesDo() {
        // Some megabytes of a day, bad lines among them (some right at the
        // start, some at the end): read whole, the log gives every line's
        // row or bad line with its own line number, in the file's order, as
        // reading its lines a block at a time does.
        QFETCH(bool, finished);
        QFETCH(bool, cp1251);
        // The first bytes are not valid UTF-8, so the log has to be read in the code page. The
        // second text has a letter of two bytes in UTF-8, so bytes and characters do not count the
        // same.
        const QByteArray name = cp1251 ? QByteArray("'\xc0\xec\xef'") : QByteArray("'B\xd0\x90'");
        QList<QByteArray> lines;
        for (int i = 1; i <= 60000; ++i) {
            const QByteArray n = QByteArray::number(i);
            // Bad lines are 1, 998, 1995 and so on up to 59821, which makes 61, and the last ten.
            // This test comes first, so a bad line may replace a closing line, as at 6980. Its
            // cheque number is its own line number.
            if (i % 997 == 1 || i > 59990)
                lines << n + ";07.05.2024;09:05:03;11;1;" + n + ";0;C1;x;zz;1;0"; // no price
            else if (i % 10 == 0)
                lines << n + ";07.05.2024;09:05:04;55;1;" + QByteArray::number(i / 10) +
                             ";0;;x;0;0;10.5";
            else
                lines << n + ";07.05.2024;09:05:03;11;1;" + QByteArray::number(i / 10 + 1) + ";0;" +
                             name + ";x;12.50;2;0";
        }
        QByteArray bytes = lines.join("\r\n") + "\r\n";
        bytes += "60001;07.05.2024;09:06:00;55;1;6001;0;;x;0;0;12.3"; // no line end yet
        // Guards the size of the input: with shorter or fewer lines this would no longer be a
        // large log, and the comparison below would prove less.
        QVERIFY(bytes.size() > 2 * 1024 * 1024);
        const LogContent whole = parseLogFile(bytes, !finished);

        LogContent blocks;
        int offset = 0;
        for (qsizetype from = 0; from < lines.size(); from += 1000) {
            const QList<QByteArray> block = lines.mid(from, 1000);
            const LogContent c = parseLogFile(block.join("\r\n") + "\r\n");
            for (LogRow r : c.rows) {
                r.line += offset;
                blocks.rows.push_back(r);
            }
            for (BadLine b : c.badLines) {
                b.line += offset;
                blocks.badLines.push_back(b);
            }
            offset += int(block.size());
        }
        // The blocks are built from the finished lines only, so the tail is read on its own and
        // added last. parseLogLine does not know where the line stands, so its number is set by
        // hand: 60000 lines before it make it 60001.
        if (finished)
            blocks.rows.push_back(
                *parseLogLine(QString::fromLatin1(bytes.mid(bytes.lastIndexOf('\n') + 1))));
        if (finished)
            blocks.rows.back().line = offset + 1;

        QCOMPARE(whole.heldBackTail, !finished);
        QCOMPARE(whole.rows.size(), blocks.rows.size());
        QCOMPARE(whole.skippedLines, int(blocks.badLines.size()));
        QCOMPARE(whole.badLines.size(), blocks.badLines.size());
        // There are 71 bad lines, 61 spread over the day and ten at its end. The check makes sure
        // that the comparison below really covers bad lines.
        QVERIFY(whole.badLines.size() > 60);
        for (std::size_t i = 0; i < whole.rows.size(); ++i) {
            const LogRow &a = whole.rows[i];
            const LogRow &b = blocks.rows[i];
            // A shift in the numbering is the likely failure, so the message gives both line
            // numbers. The loop stops at the first row that differs.
            QVERIFY2(a.line == b.line && a.trunNum == b.trunNum && a.chequeNum == b.chequeNum &&
                         a.code == b.code && a.dateTime == b.dateTime && a.price == b.price &&
                         a.positionCount == b.positionCount && a.chequeSum == b.chequeSum,
                     qPrintable(QStringLiteral("row %1: line %2, expected line %3")
                                    .arg(i)
                                    .arg(a.line)
                                    .arg(b.line)));
        }
        for (std::size_t i = 0; i < whole.badLines.size(); ++i) {
            QCOMPARE(whole.badLines[i].line, blocks.badLines[i].line);
            QCOMPARE(whole.badLines[i].chequeNum, blocks.badLines[i].chequeNum);
            QCOMPARE(whole.badLines[i].reason, blocks.badLines[i].reason);
        }
        QCOMPARE(whole.rows.back().line, finished ? 60001 : 59990);
    }

    void guessedProductCodes_data() {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("guessed");
        const QByteArray plain = "1;07.05.2024;09:05:03;11;1;5;0;'B1';x;10;1;0\r\n"
                                 "2;07.05.2024;09:05:04;12;1;5;0;C2;x;10;-1;0\r\n"
                                 "3 07.05.2024 09:05:05 11 1 5 0 'B 3' x 10 1 0\r\n"
                                 "4;07.05.2024;09:05:06;11;1;5;0;;x;10;1;0\r\n"
                                 "5;07.05.2024;09:05:07;55;1;5;0;'Z';;0;0;10\r\n"
                                 "6;07.05.2024;09:05:07;111;1;5;0;'Y';x;10;1;0\r\n"
                                 "7;07.05.2024;09:05:08;11;1;6;0;'B1';x;10;1;0";
        QTest::newRow("product and return lines, quoted or not, each code once")
            << plain << QString() << QStringList{"", "B 3", "B1", "C2"};
        QTest::newRow("written later than the last cheque uploaded")
            << plain << QStringLiteral("2024-05-07 09:05:05") << QStringList{"", "B1"};
        // 09:05:03 is before the given time, but a date without leading zeros cannot be compared
        // as text. Such a line is taken, because a code too many is only a guess more, while one
        // left out would be missed.
        QTest::newRow("a time written otherwise is taken")
            << QByteArray("1;7.5.2024;09:05:03;11;1;5;0;'B1';x;10;1;0\n")
            << QStringLiteral("2024-05-07 10:00:00") << QStringList{"B1"};
        // Each line has something the quick look does not handle: a group separator, a doubled
        // quote, a byte outside ASCII, a code of 16 characters, a zero byte and too few fields. It
        // gives no code for them and does not try to repair them.
        QByteArray leftAlone("1;07.05.2024;09:05:03;11;1;5;0;'B\x1d"
                             "1';x;10;1;0\n"
                             "2;07.05.2024;09:05:03;11;1;5;0;'B''2';x;10;1;0\n"
                             "3;07.05.2024;09:05:03;11;1;5;0;'\xc0\xec';x;10;1;0\n"
                             "4;07.05.2024;09:05:03;11;1;5;0;'B234567890123456';x;10;1;0\n"
                             "5;07.05.2024;09:05:03;11;1;5;0;'B#5';x;10;1;0\n"
                             "6;07.05.2024;09:05:03;11;1;5;0\n");
        // A zero byte would end the literal when it is turned into a QByteArray, so it is put in
        // afterwards with the length 3 given. The literal is split because "\05" would be read as
        // a single octal escape.
        leftAlone.replace("B#5", QByteArray("B\0"
                                            "5",
                                            3));
        QTest::newRow("lines left to the reading") << leftAlone << QString() << QStringList{};
        // The mark must not spoil the first field. The letter of two bytes stands outside the
        // code, so it does not keep the line from being used.
        QTest::newRow("UTF-8 with its mark")
            << QByteArray("\xef\xbb\xbf"
                          "1;07.05.2024;09:05:03;11;1;5;0;'B1';\xd0\x90;10;1;0\n")
            << QString() << QStringList{"B1"};
        const QString line = QStringLiteral("1;07.05.2024;09:05:03;11;1;5;0;'B1';x;10;1;0\n");
        // The FF FE mark announces two bytes a character, low byte first, and the text is copied
        // straight from the QString's memory. The quick look works on single bytes, so it has to
        // give up on such a file.
        QByteArray utf16("\xff\xfe");
        utf16.append(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
        QTest::newRow("two bytes a character") << utf16 << QString() << QStringList{};
    }
    void guessedProductCodes() {
        QFETCH(QByteArray, log);
        QFETCH(QString, after);
        QFETCH(QStringList, guessed);
        QSet<QString> codes;
        guessProductCodes(log, after, codes);
        // A QSet has no fixed order, so the codes are sorted to match the lists above, where the
        // empty code comes first.
        QStringList sorted(codes.cbegin(), codes.cend());
        sorted.sort();
        QCOMPARE(sorted, guessed);
        // A guess is a code the full reading finds on a line of that kind.
        QSet<QString> read;
        for (const LogRow &r : parseLogFile(log, false).rows)
            if (r.trunType == kProductLine || r.trunType == kReturnLine)
                read.insert(r.code);
        // Asks whether every guess is among the codes read, not whether the two sets are equal.
        // The full reading may find more, as it does for lines the guess leaves alone or for those
        // not later than the given time.
        QVERIFY(read.contains(codes));
    }

    void fileEncodings() {
        const QString line = QStringLiteral("1;07.05.2024;09:05:03;11;1;318;0;'Ампула';x;10;1;0\n");
        // The code is given as raw bytes that are not valid UTF-8. With no mark in front, this is
        // what tells the file from the unmarked UTF-8 one below.
        QByteArray cp1251 = QByteArray("1;07.05.2024;09:05:03;11;1;318;0;'") +
                            QByteArray("\xc0\xec\xef\xf3\xeb\xe0") + "';x;10;1;0\n";
        QByteArray utf8Bom = QByteArray("\xef\xbb\xbf") + line.toUtf8();
        // Without a mark, but only UTF-8 reads it whole.
        QByteArray utf8 = line.toUtf8();
        for (const QByteArray &bytes : {cp1251, utf8Bom, utf8}) {
            const LogContent c = parseLogFile(bytes);
            QCOMPARE(c.rows.size(), 1u);
            QCOMPARE(c.rows[0].code, QStringLiteral("Ампула"));
            QCOMPARE(c.rows[0].trunNum, 1); // no mark left in front of the first field
        }
    }

    void cleanUpBoundaries() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The time is fixed so that the limit does not move with the clock. The limit is midnight
        // at the start of 8 May, seven days back, whatever the hour of now: 10:30 plays no part in
        // it.
        const QDateTime now(QDate(2024, 5, 15), QTime(10, 30));
        const QDate d7 = QDate(2024, 5, 8);
        struct Case {
            const char *name;
            QDateTime modified;
            bool removed;
        };
        // The name decides whether a file may be removed at all, and the modification time decides
        // whether it is old enough. The day in the name is not compared: 20240510.log was changed
        // on 8 May and stays. Four entries are marked for removal, which is the count expected
        // below.
        const Case cases[] = {
            {"20240501.log", QDateTime(QDate(2024, 5, 7), QTime(23, 59, 59)), true}, // D-8
            {"20240502.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), true},      // long ago
            {"20240508.log", QDateTime(d7, QTime(0, 0)), true},                      // D-7 00:00:00
            {"20240509.log", QDateTime(d7, QTime(0, 0, 1)), false},                  // later on D-7
            {"20240510.log", QDateTime(d7, QTime(23, 0)), false},
            {"20240515.log", QDateTime(QDate(2024, 5, 15), QTime(9, 0)), false},  // today
            {"2024050.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false},   // 7 characters
            {"202405011.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false}, // 9 characters
            {"20240501.txt", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false},
            // Only the till's day logs: any other ".log" is not the loader's.
            {"abcdefgh.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false},
            {"settings.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false},
            {"kkm_0001.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false},
            {"20240230.log", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), false}, // no such day
            {"20240503.LOG", QDateTime(QDate(2024, 4, 1), QTime(12, 0)), true},
        };
        for (const Case &c : cases) {
            QFile f(dir.filePath(c.name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x\n");
            // The text must reach the file before its time is set. If it were still in the buffer,
            // closing the file would write it then and move the modification time to the present.
            f.flush();
            QVERIFY(f.setFileTime(c.modified, QFileDevice::FileModificationTime));
            f.close();
        }
        // A directory that matches the pattern is not a log file.
        QVERIFY(QDir(dir.path()).mkdir("20240401.log"));
        // (its time is left as it is: a folder is never removed, whatever its age)

        QCOMPARE(removeOldLogs(dir.path(), now), 4);
        // The count alone could be right with the wrong files gone, so each file is looked up by
        // name, and the name is printed when a check fails.
        for (const Case &c : cases)
            QVERIFY2(QFile::exists(dir.filePath(c.name)) == !c.removed, c.name);
        QVERIFY(QFileInfo(dir.filePath("20240401.log")).isDir());
    }

    void cleanUpNeverOutsideTheConfiguredFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime old(QDate(2020, 1, 1), QTime(0, 0));
        const auto oldLog = [&](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        };
        // Old enough and rightly named, so it would be removed if a wrong folder were ever
        // searched. It lies directly in the folder that becomes the working folder below.
        oldLog(dir.filePath("20200101.log"));
        const QString saved = QDir::currentPath();
        // An empty path means the working folder to QDir. The working folder is therefore moved to
        // the one holding the old log, so that a mix-up would show as a removed file.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QDateTime now = QDateTime::currentDateTime();
        // No folder configured: the working folder is not the log folder.
        QCOMPARE(removeOldLogs(QString(), now), 0);
        // A folder that does not exist: nothing anywhere else.
        QCOMPARE(removeOldLogs(dir.filePath("missing"), now), 0);
        QVERIFY(QFile::exists(dir.filePath("20200101.log")));
        // Only the folder itself, not its subfolders.
        QVERIFY(QDir(dir.path()).mkdir("logs"));
        QVERIFY(QDir(dir.path()).mkdir("logs/sub"));
        oldLog(dir.filePath("logs/sub/20200101.log"));
        // Of the two files, this one lies directly in the folder and the other one level deeper.
        // When logs is cleaned up by its full path below, only this one may go, which gives the
        // count 1.
        oldLog(dir.filePath("logs/20200102.log"));
        // A relative folder is the program's, not the working folder's.
        QTemporaryDir program;
        // The third argument is the folder a relative path starts from. The program's folder has
        // no logs in it, so the result is 0, although the working folder has a logs folder with an
        // old file.
        QCOMPARE(removeOldLogs("logs", now, program.path()), 0);
        QVERIFY(QFile::exists(dir.filePath("logs/20200102.log")));
        QCOMPARE(removeOldLogs(dir.filePath("logs"), now), 1);
        QVERIFY(QFile::exists(dir.filePath("logs/sub/20200101.log")));
        QVERIFY(QFile::exists(dir.filePath("20200101.log")));
        // The clean-up must not change the working folder on its way, since other parts of a
        // program may depend on it.
        QCOMPARE(QDir::currentPath(), dir.path());
        // Put back before dir goes out of scope and deletes its folder. Some systems refuse to
        // remove a folder that is still the working folder.
        QDir::setCurrent(saved);
    }

    // The date comes from the name alone, so the files can stay empty. The 15th itself and the
    // 16th are not earlier, 2024051x is not a number, and month 13 gives no date. The two days
    // left are expected with the oldest first.
    void earlierDaysAreTheDaysOwnNames() {
        QTemporaryDir dir;
        for (const char *name : {"20240513.log", "20240514.log", "20240515.log", "20240516.log",
                                 "2024051x.log", "20241399.log"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(earlierLogDays(QDir(dir.path()), QDate(2024, 5, 15)),
                 (QList<QDate>{QDate(2024, 5, 13), QDate(2024, 5, 14)}));
    }
};

// Runs the tests without a graphical session, as they use only files and text. The class with
// Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be included at the
// end.
QTEST_GUILESS_MAIN(TestLogLines)
#include "test_loglines.moc"
