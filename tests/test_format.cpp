// The number and text formatting: every worked example of the rules, as
// tables, and the 64-bit values that drives of today's sizes need.

#include <cstdint>
#include <limits>
#include <string>

#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include "drives/format.h"
#include "platform/qt_text.h"
#include "tests/test_main.h"

using namespace volmar;

// Checks the number and text helpers against fixed expected results, with no disk or mount
// involved. Qt Test runs the private slots as tests; where a slot has a partner ending in _data,
// that partner runs first and fills a table, and the test body is then repeated per row, reading
// the columns by name with QFETCH. Column names and types must therefore agree between the two.
// Rows are independent and share no state through the class. The helpers work on UTF-8
// std::string, so results pass through ToQString where they are compared as QString.
class TestFormat : public QObject {
    Q_OBJECT

private slots:
    void formatThousands_data();
    void formatThousands();
    void formatRealThousands_data();
    void formatRealThousands();
    void byteSumLimits();
    void saturating_data();
    void saturating();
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

// Digits are grouped in threes from the right with dots. The minus sign is not counted as a digit,
// so -100 stays "-100" and -123456 gets no dot straight after its sign.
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
    // The magnitude here is one more than the largest qint64, so code that negates the value
    // before splitting off digits would overflow on this row.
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
    // The sum of the listed byte counts.
    QTest::addColumn<QList<qint64>>("parts");
    QTest::addColumn<QString>("text");
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    // With an empty list the loop in the test body adds nothing, so this row also pins that a
    // default ByteSum is zero.
    QTest::newRow("nothing") << QList<qint64>{} << "0";
    QTest::newRow("999") << QList<qint64>{999} << "999";
    QTest::newRow("1000") << QList<qint64>{1000} << "1.000";
    QTest::newRow("1234567") << QList<qint64>{1234567} << "1.234.567";
    QTest::newRow("5000000000") << QList<qint64>{5000000000LL} << "5.000.000.000";
    QTest::newRow("123456789012") << QList<qint64>{123456789012LL} << "123.456.789.012";
    QTest::newRow("2^63 - 1") << QList<qint64>{Max} << "9.223.372.036.854.775.807";
    // Beyond 64 bits every byte still counts.
    QTest::newRow("2^63 - 1 and 2^62") << QList<qint64>{Max, qint64(1) << 62} << "13.835.058.055.282.163.711";
    // 2 x (2^63 - 1) + 3 is 2^64 + 1. An unsigned 64-bit total would wrap round to 1 here.
    QTest::newRow("2 x (2^63 - 1) and 3") << QList<qint64>{Max, Max, 3} << "18.446.744.073.709.551.617";
    // The negative part is skipped, not subtracted: 7 and -5 give 7, where a plain sum would give
    // 2.
    QTest::newRow("a negative count adds nothing") << QList<qint64>{7, -5} << "7";
}

void TestFormat::formatRealThousands()
{
    QFETCH(QList<qint64>, parts);
    QFETCH(QString, text);
    // The parts go in one at a time through +=, so the rule for negative counts is tested on the
    // operator, not on the formatting.
    ByteSum sum;
    for (const qint64 part : parts)
        sum += part;
    QCOMPARE(ToQString(FormatRealThousands(sum)), text);
}

void TestFormat::byteSumLimits()
{
    // Exact up to 2^128 - 1: 2^127 by doubling, then 2^127 + (2^127 - 1).
    ByteSum power(1);
    // Starting from 1, 127 doublings give 2^127, the largest power of two below the limit. Both
    // operands are the same object, so += must still read the old value correctly while it writes
    // the new one.
    for (int bit = 0; bit < 127; ++bit)
        power += power;
    QCOMPARE(power.Digits(), std::string("170141183460469231731687303715884105728"));
    ByteSum almost; // 2^127 - 1, the sum of the powers of two below 2^127
    // The bit runs through 1, 2, 4 up to 2^126. The next doubling equals power, and the strict
    // comparison ends the loop before that value is added.
    for (ByteSum bit(1); bit < power; bit += bit)
        almost += bit;
    // 2^127 + (2^127 - 1) is 2^128 - 1, so the limit is reached exactly, without being cut.
    QCOMPARE(power + almost, ByteSum::Max());
    QVERIFY(almost < power);
    // A figure at its limit shows the limit itself, and stays there.
    QCOMPARE(FormatRealThousands(ByteSum::Max()), std::string("340.282.366.920.938.463.463.374.607.431.768.211.455"));
    // The true sum is 2^128, one above the limit. Plain 128-bit arithmetic would wrap to 0, as it
    // would for the maximum plus 1 below.
    QCOMPARE(power + power, ByteSum::Max());
    QCOMPARE(ByteSum::Max() + ByteSum(1), ByteSum::Max());
    QVERIFY(power < ByteSum::Max());
}

// The operation text picks the function in the test body; a and b are passed in that order.
// Results outside the qint64 range are expected at the nearer end of it.
void TestFormat::saturating_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("result");
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    QTest::newRow("add") << "+" << qint64(5) << qint64(7) << qint64(12);
    QTest::newRow("add past the top") << "+" << Max << qint64(1) << Max;
    QTest::newRow("add past the bottom") << "+" << Min << qint64(-1) << Min;
    // Subtraction stops at the ends of the 64-bit range, not at zero, so a negative result is
    // kept.
    QTest::newRow("subtract") << "-" << qint64(5) << qint64(7) << qint64(-2);
    QTest::newRow("subtract past the top") << "-" << Max << qint64(-1) << Max;
    QTest::newRow("subtract past the bottom") << "-" << Min << qint64(1) << Min;
    QTest::newRow("used bytes of a drive that did not answer") << "-" << qint64(-1) << qint64(-1) << qint64(0);
    QTest::newRow("multiply") << "*" << qint64(-3) << qint64(4096) << qint64(-12288);
    QTest::newRow("multiply past the top") << "*" << Max << qint64(2) << Max;
    // The sign of the exact product decides which end is taken: unlike signs stop at Min, like
    // signs at Max, as in the next row.
    QTest::newRow("multiply past the bottom") << "*" << Max << qint64(-2) << Min;
    // Min x -1 is 2^63, one more than Max. In plain signed arithmetic that overflow is undefined
    // behaviour.
    QTest::newRow("two negatives past the top") << "*" << Min << qint64(-1) << Max;
    QTest::newRow("blocks x block size") << "u*" << qint64(244190646) << qint64(4096) << qint64(1000204886016LL);
    // The product is close to 2^75, too large even for unsigned 64 bits, so looking at the result
    // after an ordinary multiplication could not detect the overflow reliably.
    QTest::newRow("blocks x block size past the top") << "u*" << Max << qint64(4096) << Max;
    QTest::newRow("exact share") << "%" << qint64(29) << qint64(100) << qint64(29);
    // (Max - 1) x 100 / Max is just below 100 and is cut to 99. The product in the middle needs
    // more than 64 bits, though the result is small.
    QTest::newRow("share of the largest sizes") << "%" << Max - 1 << Max << qint64(99);
    QTest::newRow("share past the top") << "%" << Max << qint64(1) << Max;
    // A divisor of 0 is taken as 1, so 5 x 100 / 1 gives 500 instead of a division by zero.
    QTest::newRow("share of nothing counts it as 1") << "%" << qint64(5) << qint64(0) << qint64(500);
    QTest::newRow("round a negative value toward zero") << "r" << qint64(4096) << qint64(-1) << qint64(0);
    // Min + 2 equals -(Max - 1), which lies just above -Max, so the next multiple upwards is 0.
    QTest::newRow("round a negative value, largest multiple") << "r" << Max << Min + 2 << qint64(0);
}

void TestFormat::saturating()
{
    QFETCH(QString, operation);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, result);
    qint64 got = 0;
    // The last branch takes "r" and also any text not listed above it, so a new operation needs a
    // branch of its own or its rows will be rounded. Rows for "u*" must hold non-negative values,
    // because both are cast to unsigned.
    if (operation == "+")
        got = SaturatingAdd(a, b);
    else if (operation == "-")
        got = SaturatingSubtract(a, b);
    else if (operation == "*")
        got = SaturatingMultiply(a, b);
    else if (operation == "u*")
        got = SaturatingByteProduct(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    else if (operation == "%") // a as the part of b in per cent
        got = SaturatingMultiplyDivide(a, 100, b);
    else
        got = SaturatingRoundUp(a, b);
    QCOMPARE(got, result);
}

// The total comes first and the part second, the reverse of the "%" rows in saturating_data.
void TestFormat::formatPercent_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("part");
    QTest::addColumn<QString>("text");
    QTest::newRow("(1000, 0)") << qint64(1000) << qint64(0) << "0%";
    // 99.9 is cut, not rounded, so a drive with something left does not show as 100%.
    QTest::newRow("(1000, 999)") << qint64(1000) << qint64(999) << "99%";
    QTest::newRow("(1000, 1000)") << qint64(1000) << qint64(1000) << "100%";
    QTest::newRow("(3, 1)") << qint64(3) << qint64(1) << "33%";
    QTest::newRow("(3, 2)") << qint64(3) << qint64(2) << "66%";
    QTest::newRow("(0, 0)") << qint64(0) << qint64(0) << "0%";
    // A negative total is divided by as it stands: -100 / -1 is 100. Only a total of 0 is replaced
    // by 1.
    QTest::newRow("(-1, -1)") << qint64(-1) << qint64(-1) << "100%";
    QTest::newRow("(-1, 0)") << qint64(-1) << qint64(0) << "0%";
    QTest::newRow("(0, 5) total 0 counts as 1") << qint64(0) << qint64(5) << "500%";
    QTest::newRow("(200, 1) truncated") << qint64(200) << qint64(1) << "0%";
    // In floating point 0.29 x 100 comes out slightly below 29 and would be cut to 28; the row
    // below has the same trap at 57.
    QTest::newRow("(100, 29) exact") << qint64(100) << qint64(29) << "29%";
    QTest::newRow("(100, 57) exact") << qint64(100) << qint64(57) << "57%";
    // 64-bit sizes: part x 100 must neither overflow nor lose the last unit.
    QTest::newRow("256 GB used") << qint64(270553174016LL) << qint64(185200230400LL) << "68%";
    QTest::newRow("8 EB half") << qint64(8000000000000000000LL) << qint64(4000000000000000000LL) << "50%";
    // A double cannot tell this part from the total, since its steps near 8 x 10^18 are 1024
    // apart, and would give 100%.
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
    // The text has 15 characters for a width of 14 and comes back whole, so a column can grow
    // wider than asked.
    QTest::newRow("longer than width, not cut") << "123.456.789.012" << 14 << "123.456.789.012";
    QTest::newRow("as long as width") << "abc" << 3 << "abc";
    QTest::newRow("empty") << "" << 5 << "     ";
    QTest::newRow("width 0") << "x" << 0 << "x";
    // Width 60 would need 59 blanks, but the padding stops at 44, so the result is 45 characters
    // long.
    QTest::newRow("at most 44 blanks") << "x" << 60 << QString(44, ' ') + "x";
    // Widths count characters, so an umlaut is one.
    QTest::newRow("umlaut") << "Daten-ü" << 9 << "  Daten-ü";
}

void TestFormat::padLeft()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, padded);
    // toStdString gives UTF-8, where "Daten-ü" is 8 bytes but 7 characters. Width 9 must add two
    // blanks; counting bytes would add one.
    QCOMPARE(ToQString(PadLeft(text.toStdString(), width)), padded);
}

void TestFormat::repeatChar()
{
    QCOMPARE(ToQString(RepeatChar('-', 3)), QString("---"));
    QCOMPARE(ToQString(RepeatChar('-', 0)), QString());
    QCOMPARE(ToQString(RepeatChar('x', 255)), QString(255, 'x'));
    // The box-drawing line takes three bytes in UTF-8 and does not fit a char, hence the string
    // form. The count is in repeats of the whole text, not in bytes.
    QCOMPARE(ToQString(RepeatChar(std::string("─"), 3)), QString("───"));
    QCOMPARE(ToQString(RepeatChar(std::string("─"), 0)), QString());
}

// Mode 2 strips the leading run, mode 3 the trailing run and mode 4 both. Other numbers, here 1
// and 5, leave the text alone. Matches inside the text stay.
void TestFormat::trimChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("x123 mode 2") << "x123" << 2 << "123";
    QTest::newRow("xxaxx mode 2") << "xxaxx" << 2 << "axx";
    QTest::newRow("xxaxx mode 3") << "xxaxx" << 3 << "xxa";
    QTest::newRow("xxaxx mode 4") << "xxaxx" << 4 << "a";
    // When the whole text matches, the search finds no character to stop at and must end at the
    // text's edge with an empty result.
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
    // TrimChar changes its argument in place, so it works on a local copy and that copy is
    // compared.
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
    // 5000000001 is just over 1220703 clusters, so it takes 1220704 x 4096 = 5000003584 bytes, a
    // value beyond 32 bits.
    QTest::newRow("4096, 5 GB file") << qint64(4096) << qint64(5000000001LL) << qint64(5000003584LL);
    // Near the 64-bit limit the rounded size is held at the largest value.
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    // The next multiple would be 2^63, which does not fit. The result is then Max itself, which is
    // not a multiple of 4096.
    QTest::newRow("4096, largest file") << qint64(4096) << Max << Max;
    QTest::newRow("3, largest file") << qint64(3) << Max << Max;
    QTest::newRow("4096, last whole cluster") << qint64(4096) << Max - 4095 << Max - 4095;
    // Max - 8190 is one byte past a multiple of 4096, so it moves up to Max - 4095, the last
    // multiple that fits. This must not be mistaken for an overflow.
    QTest::newRow("4096, one byte into the last") << qint64(4096) << Max - 8190 << Max - 4095;
    // The result fits, but the usual way of adding multiple - 1 before dividing would overflow on
    // the way to it.
    QTest::newRow("largest multiple, 5") << Max << qint64(5) << Max;
    QTest::newRow("largest multiple, largest") << Max << Max << Max;
    // A multiple of 0 cannot be divided by, so the value comes back unchanged, as it does for a
    // negative multiple.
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
    // 3 blanks, 11 letters and 1 blank make 15 characters, though ö and ß bring the text to 17
    // bytes.
    QCOMPARE(Utf8Length("   Gesamtgröße "), std::size_t(15));
    QCOMPARE(Utf8Length(""), std::size_t(0));
    QCOMPARE(Utf8Length("\xff\xfe"), std::size_t(2)); // stray bytes count one each
    // An overlong form is three characters on the screen, so it pads as three.
    QCOMPARE(PadLeft("\xE0\x80\x80", 5), std::string("  \xE0\x80\x80"));
    // The first three characters take four bytes. A cut after three bytes would split the ö and
    // leave broken UTF-8.
    QCOMPARE(ToQString(Utf8Left("größe", 3)), QString("grö"));
    QCOMPARE(ToQString(Utf8Left("größe", 2)), QString("gr"));
    // Asking for more characters than there are returns the whole text, without padding.
    QCOMPARE(ToQString(Utf8Left("abc", 10)), QString("abc"));
}

// A class with Q_OBJECT declared in a .cpp file needs its moc output included in that same file,
// after the class, because the generated code refers to its full definition.
VOLMAR_TEST_MAIN(TestFormat)
#include "test_format.moc"
