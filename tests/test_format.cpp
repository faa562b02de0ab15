// The number and text formatting: every worked example of the rules, as
// tables, and the 64-bit values that drives of today's sizes need.

#include <cstdint>
#include <limits>
#include <string>

#include <QObject>
#include <QString>
#include <QTest>

#include "drives/format.h"
#include "platform/qt_text.h"
#include "tests/test_main.h"

using namespace volmar;

class TestFormat : public QObject {
    Q_OBJECT

private slots:
    void formatThousands_data();
    void formatThousands();
    void formatRealThousands_data();
    void formatRealThousands();
    void formatPercent_data();
    void formatPercent();
    void padLeft_data();
    void padLeft();
    void repeatChar();
    void trimChar_data();
    void trimChar();
    void roundUpToMultiple_data();
    void roundUpToMultiple();
    void utf8Helpers();
};

void TestFormat::formatThousands_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("7") << qint64(7) << "7";
    QTest::newRow("100") << qint64(100) << "100";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1.000";
    QTest::newRow("100000") << qint64(100000) << "100.000";
    QTest::newRow("123456") << qint64(123456) << "123.456";
    QTest::newRow("1000000") << qint64(1000000) << "1.000.000";
    QTest::newRow("1234567") << qint64(1234567) << "1.234.567";
    QTest::newRow("2147483647") << qint64(2147483647) << "2.147.483.647";
    QTest::newRow("-1") << qint64(-1) << "-1";
    QTest::newRow("-100") << qint64(-100) << "-100";
    QTest::newRow("-1234") << qint64(-1234) << "-1.234";
    QTest::newRow("-123456") << qint64(-123456) << "-123.456";
    QTest::newRow("-2147483648") << qint64(-2147483648LL) << "-2.147.483.648";
    // Beyond 32 bits: a 256 GB disk, and the ends of the 64-bit range.
    QTest::newRow("256 GB") << qint64(270553174016LL) << "270.553.174.016";
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << "9.223.372.036.854.775.807";
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << "-9.223.372.036.854.775.808";
}

void TestFormat::formatThousands()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(ToQString(FormatThousands(value)), text);
}

void TestFormat::formatRealThousands_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.0") << 0.0 << "0";
    QTest::newRow("999.0") << 999.0 << "999";
    QTest::newRow("1000.0") << 1000.0 << "1.000";
    QTest::newRow("1234567.0") << 1234567.0 << "1.234.567";
    QTest::newRow("5000000000.0") << 5000000000.0 << "5.000.000.000";
    QTest::newRow("123456789012.0") << 123456789012.0 << "123.456.789.012";
    // Beyond 64 bits the value still prints its digits in groups.
    QTest::newRow("1e20") << 1e20 << "100.000.000.000.000.000.000";
}

void TestFormat::formatRealThousands()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ToQString(FormatRealThousands(value)), text);
}

void TestFormat::formatPercent_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("part");
    QTest::addColumn<QString>("text");
    QTest::newRow("(1000, 0)") << qint64(1000) << qint64(0) << "0%";
    QTest::newRow("(1000, 999)") << qint64(1000) << qint64(999) << "99%";
    QTest::newRow("(1000, 1000)") << qint64(1000) << qint64(1000) << "100%";
    QTest::newRow("(3, 1)") << qint64(3) << qint64(1) << "33%";
    QTest::newRow("(3, 2)") << qint64(3) << qint64(2) << "66%";
    QTest::newRow("(0, 0)") << qint64(0) << qint64(0) << "0%";
    QTest::newRow("(-1, -1)") << qint64(-1) << qint64(-1) << "100%";
    QTest::newRow("(-1, 0)") << qint64(-1) << qint64(0) << "0%";
    QTest::newRow("(0, 5) total 0 counts as 1") << qint64(0) << qint64(5) << "500%";
    QTest::newRow("(200, 1) truncated") << qint64(200) << qint64(1) << "0%";
    QTest::newRow("(100, 29) exact") << qint64(100) << qint64(29) << "29%";
    QTest::newRow("(100, 57) exact") << qint64(100) << qint64(57) << "57%";
    // 64-bit sizes: part x 100 must neither overflow nor lose the last unit.
    QTest::newRow("256 GB used") << qint64(270553174016LL) << qint64(185200230400LL) << "68%";
    QTest::newRow("8 EB half") << qint64(8000000000000000000LL) << qint64(4000000000000000000LL) << "50%";
    QTest::newRow("8 EB one byte short") << qint64(8000000000000000000LL) << qint64(7999999999999999999LL)
                                         << "99%";
}

void TestFormat::formatPercent()
{
    QFETCH(qint64, total);
    QFETCH(qint64, part);
    QFETCH(QString, text);
    QCOMPARE(ToQString(FormatPercent(total, part)), text);
}

void TestFormat::padLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("padded");
    QTest::newRow("C: in 3") << "C:" << 3 << " C:";
    QTest::newRow("1.000 in 14") << "1.000" << 14 << "         1.000";
    QTest::newRow("(ohne) in 12") << "(ohne)" << 12 << "      (ohne)";
    QTest::newRow("longer than width, not cut") << "123.456.789.012" << 14 << "123.456.789.012";
    QTest::newRow("as long as width") << "abc" << 3 << "abc";
    QTest::newRow("empty") << "" << 5 << "     ";
    QTest::newRow("width 0") << "x" << 0 << "x";
    QTest::newRow("at most 44 blanks") << "x" << 60 << QString(44, ' ') + "x";
    // Widths count characters, so an umlaut is one.
    QTest::newRow("umlaut") << "Daten-ü" << 9 << "  Daten-ü";
}

void TestFormat::padLeft()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, padded);
    QCOMPARE(ToQString(PadLeft(text.toStdString(), width)), padded);
}

void TestFormat::repeatChar()
{
    QCOMPARE(ToQString(RepeatChar('-', 3)), QString("---"));
    QCOMPARE(ToQString(RepeatChar('-', 0)), QString());
    QCOMPARE(ToQString(RepeatChar('x', 255)), QString(255, 'x'));
    QCOMPARE(ToQString(RepeatChar(std::string("─"), 3)), QString("───"));
    QCOMPARE(ToQString(RepeatChar(std::string("─"), 0)), QString());
}

void TestFormat::trimChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("x123 mode 2") << "x123" << 2 << "123";
    QTest::newRow("xxaxx mode 2") << "xxaxx" << 2 << "axx";
    QTest::newRow("xxaxx mode 3") << "xxaxx" << 3 << "xxa";
    QTest::newRow("xxaxx mode 4") << "xxaxx" << 4 << "a";
    QTest::newRow("xxxx mode 4") << "xxxx" << 4 << "";
    QTest::newRow("xxxx mode 2") << "xxxx" << 2 << "";
    QTest::newRow("xxxx mode 3") << "xxxx" << 3 << "";
    QTest::newRow("abc mode 2") << "abc" << 2 << "abc";
    QTest::newRow("abc mode 3") << "abc" << 3 << "abc";
    QTest::newRow("abc mode 4") << "abc" << 4 << "abc";
    QTest::newRow("xxaxx mode 1") << "xxaxx" << 1 << "xxaxx";
    QTest::newRow("xxaxx mode 5") << "xxaxx" << 5 << "xxaxx";
    QTest::newRow("empty mode 4") << "" << 4 << "";
}

void TestFormat::trimChar()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, trimmed);
    std::string value = text.toStdString();
    TrimChar(value, 'x', mode);
    QCOMPARE(ToQString(value), trimmed);
}

void TestFormat::roundUpToMultiple_data()
{
    QTest::addColumn<qint64>("multiple");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("2048, 0") << qint64(2048) << qint64(0) << qint64(0);
    QTest::newRow("2048, 1") << qint64(2048) << qint64(1) << qint64(2048);
    QTest::newRow("2048, 2048") << qint64(2048) << qint64(2048) << qint64(2048);
    QTest::newRow("2048, 2049") << qint64(2048) << qint64(2049) << qint64(4096);
    QTest::newRow("512, 1000") << qint64(512) << qint64(1000) << qint64(1024);
    QTest::newRow("4096, 4095") << qint64(4096) << qint64(4095) << qint64(4096);
    QTest::newRow("4096, 4097") << qint64(4096) << qint64(4097) << qint64(8192);
    QTest::newRow("4096, 5 GB file") << qint64(4096) << qint64(5000000001LL) << qint64(5000003584LL);
    // Near the 64-bit limit the rounded size is held at the largest value.
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    QTest::newRow("4096, largest file") << qint64(4096) << Max << Max;
    QTest::newRow("3, largest file") << qint64(3) << Max << Max;
    QTest::newRow("4096, last whole cluster") << qint64(4096) << Max - 4095 << Max - 4095;
    QTest::newRow("4096, one byte into the last") << qint64(4096) << Max - 8190 << Max - 4095;
    QTest::newRow("largest multiple, 5") << Max << qint64(5) << Max;
    QTest::newRow("largest multiple, largest") << Max << Max << Max;
    QTest::newRow("multiple 0 rounds nothing") << qint64(0) << qint64(4097) << qint64(4097);
    QTest::newRow("negative multiple rounds nothing") << qint64(-512) << qint64(4097) << qint64(4097);
}

void TestFormat::roundUpToMultiple()
{
    QFETCH(qint64, multiple);
    QFETCH(qint64, value);
    QFETCH(qint64, rounded);
    QCOMPARE(qint64(RoundUpToMultiple(multiple, value)), rounded);
}

void TestFormat::utf8Helpers()
{
    QCOMPARE(Utf8Length("   Gesamtgröße "), std::size_t(15));
    QCOMPARE(Utf8Length(""), std::size_t(0));
    QCOMPARE(Utf8Length("\xff\xfe"), std::size_t(2)); // stray bytes count one each
    // An overlong form is three characters on the screen, so it pads as three.
    QCOMPARE(PadLeft("\xE0\x80\x80", 5), std::string("  \xE0\x80\x80"));
    QCOMPARE(ToQString(Utf8Left("größe", 3)), QString("grö"));
    QCOMPARE(ToQString(Utf8Left("größe", 2)), QString("gr"));
    QCOMPARE(ToQString(Utf8Left("abc", 10)), QString("abc"));
}

VOLMAR_TEST_MAIN(TestFormat)
#include "test_format.moc"
