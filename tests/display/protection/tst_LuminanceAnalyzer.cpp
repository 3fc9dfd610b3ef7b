/*
 * Checks the luminance analyzer against small pictures built in memory, whose average luminance
 * and share of bright pixels are known in advance. bufferOf turns rows of Bgr values into a
 * PixelBuffer, analyze measures it, and the tests compare the optional result with expected
 * numbers or with nullopt. A slot ending in _data fills a table, and Qt Test runs the slot of the
 * same name once per row. The tests share no state.
 */
#include "display/protection/LuminanceAnalyzer.h"

#include <QTest>

using namespace quenmira;

namespace {

struct Bgr {
    quint8 b, g, r;
};

// Rows of pixels, each row followed by `padding` bytes of 0xFF (which would read as white).
PixelBuffer bufferOf(const QList<QList<Bgr>> &rows, int padding = 0, bool padLastRow = true)
{
    PixelBuffer buffer;
    buffer.height = int(rows.size());
    buffer.width = rows.isEmpty() ? 0 : int(rows.first().size());
    // The stride is the pixel bytes plus padding: two pixels with 24 bytes of padding give 2 * 4 +
    // 24 = 32.
    buffer.bytesPerRow = qsizetype(buffer.width) * 4 + padding;
    for (qsizetype y = 0; y < rows.size(); ++y) {
        for (const Bgr &p : rows[y])
            buffer.bytes.append(char(p.b)).append(char(p.g)).append(char(p.r)).append(char(0xFF));
        // Without its padding the buffer ends right after the last pixel: three rows at a stride
        // of 32 then hold 32 + 32 + 8 = 72 bytes, not 96.
        if (padLastRow || y + 1 < rows.size())
            buffer.bytes.append(QByteArray(padding, char(0xFF)));
    }
    return buffer;
}

Bgr grey(quint8 v) { return {v, v, v}; }

} // namespace

// QFETCH and addColumn carry values by meta type. The macro specialises a Qt template, so it must
// stay outside any namespace.
Q_DECLARE_METATYPE(Bgr)
Q_DECLARE_METATYPE(quenmira::PixelBuffer)

class TestLuminanceAnalyzer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uniformPicture_data()
    {
        QTest::addColumn<Bgr>("pixel");
        QTest::addColumn<double>("luminance");
        QTest::addColumn<bool>("bright");
        QTest::newRow("black") << grey(0) << 0.0 << false;
        QTest::newRow("mid-grey 128") << grey(128) << 0.2159 << false;
        // 231 and 232 are neighbouring grey levels on either side of the bright limit, which pins
        // it between about 0.7991 and 0.8070.
        QTest::newRow("231 just below bright") << grey(231) << 0.7991 << false;
        QTest::newRow("232 just bright") << grey(232) << 0.8070 << true;
        QTest::newRow("white") << grey(255) << 1.0 << true;
        // Channel order in memory is blue, green, red.
        QTest::newRow("pure red") << Bgr{0, 0, 255} << 0.2126 << false;
        QTest::newRow("pure green") << Bgr{0, 255, 0} << 0.7152 << false;
        QTest::newRow("pure blue") << Bgr{255, 0, 0} << 0.0722 << false;
        // The linear segment of the transfer function: 10 / 255 / 12.92.
        QTest::newRow("dark grey 10") << grey(10) << 0.0030353 << false;
    }
    void uniformPicture()
    {
        QFETCH(Bgr, pixel);
        QFETCH(double, luminance);
        QFETCH(bool, bright);
        const auto metrics = LuminanceAnalyzer::analyze(bufferOf({{pixel, pixel, pixel}, {pixel, pixel, pixel}}));
        QVERIFY(metrics);
        // Expected values rounded to four decimals can be off by up to 0.00005, hence the
        // tolerance.
        QVERIFY2(qAbs(metrics->averageLuminance - luminance) < 5e-5,
                 qPrintable(QString::number(metrics->averageLuminance, 'f', 6)));
        QCOMPARE(metrics->brightPixelRatio, bright ? 1.0 : 0.0);
    }

    void mixedPictureAveragesOverAllPixels()
    {
        const auto metrics = LuminanceAnalyzer::analyze(bufferOf({{grey(255), grey(0)}}));
        QVERIFY(metrics);
        QCOMPARE(metrics->averageLuminance, 0.5);
        QCOMPARE(metrics->brightPixelRatio, 0.5);

        // Only 232 counts as bright here, so one pixel of four gives 0.25.
        const auto quarter = LuminanceAnalyzer::analyze(bufferOf({{grey(232), grey(231)}, {grey(0), grey(128)}}));
        QVERIFY(quarter);
        QCOMPARE(quarter->brightPixelRatio, 0.25);
    }

    void rowPaddingIsSkipped_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("padLastRow");
        QTest::newRow("no padding") << 0 << true;
        QTest::newRow("16 bytes per row") << 16 << true;
        QTest::newRow("odd padding") << 3 << true;
        QTest::newRow("last row without its padding") << 24 << false;
    }
    void rowPaddingIsSkipped()
    {
        QFETCH(int, padding);
        QFETCH(bool, padLastRow);
        // Three rows of two pixels: white/black, black/black, black/white.
        const auto buffer = bufferOf({{grey(255), grey(0)}, {grey(0), grey(0)}, {grey(0), grey(255)}}, padding, padLastRow);
        const auto metrics = LuminanceAnalyzer::analyze(buffer);
        QVERIFY(metrics);
        QCOMPARE(metrics->averageLuminance, 2.0 / 6.0);
        QCOMPARE(metrics->brightPixelRatio, 2.0 / 6.0);
    }

    void rejectsOtherFormatsAndMalformedBuffers_data()
    {
        QTest::addColumn<PixelBuffer>("buffer");
        const PixelBuffer good = bufferOf({{grey(128), grey(128)}, {grey(128), grey(128)}});
        // The unchanged 2 x 2 buffer of 16 bytes must pass first; otherwise a row below could be
        // rejected for some reason other than the change it makes.
        QVERIFY(LuminanceAnalyzer::analyze(good));

        auto rgba = good;
        rgba.pixelFormat = pixelFormatCode("RGBA");
        QTest::newRow("RGBA") << rgba;
        auto yuv = good;
        yuv.pixelFormat = pixelFormatCode("420v");
        QTest::newRow("420v") << yuv;
        auto zeroWidth = good;
        zeroWidth.width = 0;
        QTest::newRow("zero width") << zeroWidth;
        auto zeroHeight = good;
        zeroHeight.height = 0;
        QTest::newRow("zero height") << zeroHeight;
        // Multiplied, the two sizes give a plausible 4 pixels, so a check on the product alone
        // would not catch this.
        auto bothNegative = good;
        bothNegative.width = -2;
        bothNegative.height = -2;
        QTest::newRow("negative size") << bothNegative;
        auto noBytes = good;
        noBytes.bytes = QByteArray();
        QTest::newRow("no bytes") << noBytes;
        auto narrowRows = good;
        // Two pixels need 8 bytes per row.
        narrowRows.bytesPerRow = 4;
        QTest::newRow("rows narrower than the picture") << narrowRows;
        auto truncated = good;
        // The last pixel ends at byte 16, but only 15 remain.
        truncated.bytes.chop(1);
        QTest::newRow("bytes end before the last pixel") << truncated;
        auto tallerThanBytes = good;
        // Three rows at a stride of 8 need 24 bytes, but there are 16.
        tallerThanBytes.height = 3;
        QTest::newRow("more rows than bytes") << tallerThanBytes;
    }
    void rejectsOtherFormatsAndMalformedBuffers()
    {
        QFETCH(PixelBuffer, buffer);
        QCOMPARE(LuminanceAnalyzer::analyze(buffer), std::nullopt);
    }

    void stampsTheMeasurementWithTheClock()
    {
        const QDateTime at(QDate(2024, 3, 1), QTime(21, 30), QTimeZone::utc());
        // The second argument supplies the time, so capturedAt can be compared exactly instead of
        // against the real clock.
        const auto metrics = LuminanceAnalyzer::analyze(bufferOf({{grey(1)}}), [&] { return at; });
        QVERIFY(metrics);
        QCOMPARE(metrics->capturedAt, at);
        QVERIFY(metrics->analysisDurationMilliseconds >= 0);
    }
};

QTEST_GUILESS_MAIN(TestLuminanceAnalyzer)
#include "tst_LuminanceAnalyzer.moc"
