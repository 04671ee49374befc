// The chart's bitmap file and printing: the file read back field by field
// and pixel by pixel, and by Qt's and ImageMagick's readers; writes that
// fail, with the older file kept; the save-file and print dialogs answered
// through their seam; a print to a PDF file read back; the context menu.

#include "barchart.h"
#include "chart_dialogs.h"
#include "chart_export.h"
#include "chart_gcalc.h"
#include "message_box.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <functional>
#include <memory>

using G = CChartGCalc;

namespace {

constexpr PackedColor kYellow = G::Rgb(255, 255, 0);
constexpr PackedColor kBlue = G::Rgb(0, 80, 255);
// An odd width: 32-bit rows need no padding, but nothing may assume even.
const QRect kChartRect(10, 10, 501, 200);

// Reads a bitmap file the way any reader of the format does, from its bytes.
class BitmapFileReader
{
public:
    explicit BitmapFileReader(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    // Multi-byte fields are little-endian in the file, so going through qFromLittleEndian gives
    // the same values on any host. Offsets count from the file's first byte and are not checked
    // here; checkBitmapFile makes sure of 54 bytes before it reads a header field.
    quint16 word(int offset) const { return qFromLittleEndian<quint16>(m_bytes.constData() + offset); }
    quint32 doubleWord(int offset) const { return qFromLittleEndian<quint32>(m_bytes.constData() + offset); }
    qint32 signedDoubleWord(int offset) const { return qFromLittleEndian<qint32>(m_bytes.constData() + offset); }

    // Width and height are signed in the format, because a negative height marks a picture stored
    // top row first. row() counts on a positive height.
    int width() const { return signedDoubleWord(18); }
    int height() const { return signedDoubleWord(22); }
    int bits() const { return word(28); }
    // The entry count comes from the depth alone: 2 at 1 bit, 256 at 8 bits, none above. This
    // agrees with a zero in the header's colours-used field, which checkBitmapFile demands.
    int colourTableEntries() const { return bits() <= 8 ? 1 << bits() : 0; }
    quint32 pixelOffset() const { return doubleWord(10); }
    // Rows are rounded up to whole 4-byte groups. At 24 bits and 5 pixels, 120 bits give (120 +
    // 31) / 32 = 4 groups, so 16 bytes for 15 bytes of pixels.
    int rowSize() const { return (width() * bits() + 31) / 32 * 4; }

    QRgb colourTableEntry(int index) const
    {
        // The table starts right after the two headers, and each entry is four bytes in the order
        // blue, green, red, unused. Entry 1 thus starts at byte 58, with its red at byte 60.
        const int at = 14 + 40 + 4 * index;
        return qRgb(quint8(m_bytes[at + 2]), quint8(m_bytes[at + 1]), quint8(m_bytes[at]));
    }
    // Row y counted from the top of the picture; the file holds the bottom
    // row first.
    const char *row(int y) const { return m_bytes.constData() + pixelOffset() + (height() - 1 - y) * rowSize(); }

    QRgb pixel(int x, int y) const
    {
        // Plain char may be signed, so the bytes are viewed as unsigned; otherwise a palette index
        // of 128 or more would turn negative.
        const auto *bytes = reinterpret_cast<const quint8 *>(row(y));
        switch (bits()) {
        case 1:
            // The leftmost pixel sits in the highest bit. Pixel 9 is in byte 1, shifted right by 7
            // - 1 = 6.
            return colourTableEntry(bytes[x / 8] >> (7 - x % 8) & 1);
        case 8:
            return colourTableEntry(bytes[x]);
        case 24:
        case 32: {
            // Both depths store blue, green, red; the fourth byte at 32 bits is skipped. qRgb
            // makes the result opaque, which is what checkBitmapFile compares with.
            const quint8 *p = bytes + x * (bits() / 8);
            return qRgb(p[2], p[1], p[0]);
        }
        default:
            // Zero has no alpha, so it can never equal the opaque colour checkBitmapFile expects:
            // an unsupported depth shows up as a wrong pixel.
            return 0;
        }
    }

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same result as an empty one. checkBitmapFile turns
    // both into a failure with its size check.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Closing happens when the QFile goes out of scope on return, so the bytes are handed to the
    // system before the test continues.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage rgbOf(const QImage &image)
{
    // QImage's comparison also looks at the format, so an indexed image and its 32-bit copy would
    // differ. Bringing both sides to RGB32 leaves only size and colours to compare.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Every field of the file against the image it was written from, every
// pixel, and the zeros that pad each row.
void checkBitmapFile(const QString &path, const QImage &image, int bits)
{
    const BitmapFileReader file(fileBytes(path));
    const QByteArray &bytes = file.bytes();
    // The reader indexes the headers without bounds checks, the last field ending at byte 53, so a
    // shorter file has to stop here.
    QVERIFY(bytes.size() >= 54);
    // The expected sizes come from the image and the wanted depth, not from the file, so a wrong
    // header field cannot confirm itself. The table takes 4 bytes an entry: 4 << 1 = 8 bytes at 1
    // bit, 4 << 8 = 1024 at 8 bits.
    const int tableSize = bits <= 8 ? 4 << bits : 0;
    const int rowSize = (image.width() * bits + 31) / 32 * 4;
    const int imageSize = rowSize * image.height();

    // File header.
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(file.doubleWord(2), quint32(bytes.size()));
    QCOMPARE(file.word(6), quint16(0));
    QCOMPARE(file.word(8), quint16(0));
    QCOMPARE(file.pixelOffset(), quint32(14 + 40 + tableSize));
    QCOMPARE(bytes.size(), 14 + 40 + tableSize + imageSize);
    // Information header.
    QCOMPARE(file.doubleWord(14), quint32(40));
    QCOMPARE(file.width(), image.width());
    QCOMPARE(file.height(), image.height()); // positive: bottom-up
    // The format requires the number of planes to be 1.
    QCOMPARE(file.word(26), quint16(1));
    QCOMPARE(file.bits(), bits);
    // Zero means uncompressed pixels, which is what pixel() relies on when it finds them by
    // position.
    QCOMPARE(file.doubleWord(30), quint32(0));
    QCOMPARE(file.doubleWord(34), quint32(imageSize));
    // Horizontal and vertical resolution, colours used and important colours. Zero colours used
    // means a full table for the depth, so the pixels start after all 2 or 256 entries even if the
    // image uses fewer.
    for (int offset : {38, 42, 46, 50})
        QCOMPARE(file.doubleWord(offset), quint32(0));

    // Bytes of a row that carry pixels, a partly filled last byte included. At 1 bit and 9 pixels
    // that is 2 of the row's 4 bytes, so bytes 2 and 3 are checked as padding.
    const int used = (image.width() * bits + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // QImage::pixel looks up the colour table of indexed images, so colours are compared
            // and not indexes. The alpha is forced to opaque because the reader's colours are.
            if (file.pixel(x, y) != (image.pixel(x, y) | 0xFF000000))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
        for (int padding = used; padding < rowSize; ++padding)
            QCOMPARE(file.row(y)[padding], '\0');
    }
}

// What ImageMagick's identify makes of the file: "BMP3 width height" for
// a bitmap file with the 40-byte information header, or empty when it is
// not installed.
QString identify(const QString &path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
    // The wait is bounded so that a hanging program cannot block the test run for good.
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void checkReadersAgree(const QString &path, const QImage &image)
{
    // The format is named, so the reader does not have to be picked from the file name.
    QImage read(path, "BMP");
    QVERIFY(!read.isNull());
    QCOMPARE(rgbOf(read), rgbOf(image));
    // ImageMagick is optional. With an empty answer its comparison is left out, and Qt's reader
    // above remains the check.
    const QString identified = identify(path);
    if (!identified.isEmpty())
        QCOMPARE(identified, QStringLiteral("BMP3 %1 %2").arg(image.width()).arg(image.height()));
}

QImage colouredImage(QSize size, QImage::Format format)
{
    // The colours change along both axes, so swapped rows, columns or channels are noticed. At the
    // largest size used, 5 x 3, red reaches 160, green 140 and blue falls to 80, all within a
    // byte.
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x, 70 * y, 200 - 30 * x));
    return image;
}

QImage indexedImage(QSize size, QImage::Format format, const QList<QRgb> &colours)
{
    QImage image(size, format);
    // The table has to be set before the pixels: for indexed formats setPixel takes an index and
    // rejects one that has no entry.
    image.setColorTable(colours);
    // The pattern shifts from row to row: with three colours, row 0 starts 0, 1, 2 and row 1
    // starts 2, 0, 1, so rows written in the wrong order are noticed.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, uint((x + 2 * y) % colours.size()));
    return image;
}

// A device that takes the first bytes written to it and fails after them.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        // Opened here so that a test can pass the device straight to the writer.
        open(QIODevice::WriteOnly);
    }

protected:
    // QIODevice declares this as pure virtual, so it must exist, though the device is opened for
    // writing only.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        // A write that crosses the limit is taken in part. With a capacity of 9, a first write of
        // 14 bytes returns 9 and the next returns -1, so a writer meets a short count before it
        // meets an error. With capacity 0 the first write already fails.
        const qint64 taken = std::min(length, m_capacity - m_written);
        if (taken <= 0)
            return -1;
        m_written += taken;
        return taken;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

#ifdef Q_OS_UNIX
// Writes beyond the size fail for this process, as on a full disk, root
// included.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write itself return
        // an error, which is what the test wants to see. The signal stays ignored after the limit
        // is lifted.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit is lowered. The hard limit is carried over from the previous values,
        // because a process without privileges could not raise it again in the destructor.
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    // A copy would put the old limit back when it is destroyed, while the other object still
    // counts on the lowered one.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
};
#endif

// A print dialog that chooses a PDF file at the path and is confirmed, or
// not.
std::function<bool(QPrinter &, const PrintRequest &)> printToPdf(const QString &pdf, bool confirmed = true)
{
    // Path and answer are captured by value, since the returned function is called after this one
    // has ended. The printer is set up even when the answer is to cancel, so the two cases differ
    // only in the returned value.
    return [pdf, confirmed](QPrinter &printer, const PrintRequest &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return confirmed;
    };
}

// --- PDF, read as text: the dictionaries are not compressed -----------------

int pdfPageCount(const QByteArray &pdf)
{
    // The page tree's own node has the type /Pages; the lookahead keeps it out of the count.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?![s\w]))"));
    int pages = 0;
    for (auto match = page.globalMatch(QString::fromLatin1(pdf)); match.hasNext(); match.next())
        ++pages;
    return pages;
}

// The pixels of the PDF's one image: its dictionary must say RGB, 8 bits a
// channel and Flate, and its stream is inflated here.
QImage pdfImage(const QByteArray &pdf)
{
    // The [^>]* parts keep the match inside one dictionary. The match ends just after the line end
    // that follows "stream", so its end is the position of the first data byte.
    static const QRegularExpression dictionary(QStringLiteral(
        R"(<<([^>]*/Subtype\s*/Image[^>]*)>>\s*stream\r?\n)"));
    // Latin-1 maps every byte to exactly one character, so positions found in the text are also
    // valid in the bytes.
    const QString text = QString::fromLatin1(pdf);
    const QRegularExpressionMatch match = dictionary.match(text);
    if (!match.hasMatch())
        return {};
    const QString entries = match.captured(1);
    // An absent key gives 0, because toInt() on an empty capture does. The width, height and depth
    // tests further down then end in a null image.
    const auto number = [&entries](const char *key) {
        const QRegularExpression entry(QStringLiteral("/%1\\s+(\\d+)").arg(QLatin1String(key)));
        return entry.match(entries).captured(1).toInt();
    };
    const int width = number("Width");
    const int height = number("Height");
    // The length is an object of its own: "/Length 8 0 R" ... "8 0 obj 17 endobj".
    static const QRegularExpression lengthReference(QStringLiteral(R"(/Length\s+(\d+)\s+0\s+R)"));
    const QString lengthObject = lengthReference.match(entries).captured(1);
    const QRegularExpression lengthValue(QStringLiteral(R"(\b%1\s+0\s+obj\s+(\d+)\s+endobj)").arg(lengthObject));
    // The reference has to be tried first: for "/Length 8 0 R", number("Length") would return 8,
    // the object's number and not the length.
    const int length = lengthObject.isEmpty() ? number("Length") : lengthValue.match(text).captured(1).toInt();
    // Any other encoding gives a null image, which is unequal to the chart's image, so the print
    // test fails and does not compare misread bytes.
    if (!entries.contains(QStringLiteral("/DeviceRGB")) || !entries.contains(QStringLiteral("/FlateDecode"))
        || number("BitsPerComponent") != 8)
        return {};

    // A zlib stream; qUncompress wants the inflated size in front of it.
    QByteArray stream(4, '\0');
    // qUncompress reads the expected size as four big-endian bytes. Three bytes a pixel are
    // expected, without row padding.
    qToBigEndian<quint32>(quint32(width * height * 3), stream.data());
    stream += pdf.mid(match.capturedEnd(), length);
    const QByteArray rgb = qUncompress(stream);
    if (rgb.size() != width * height * 3)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows run from the top and channels red, green, blue, unlike the bitmap file's
            // bottom-up blue, green, red.
            const auto *p = reinterpret_cast<const quint8 *>(rgb.constData()) + (y * width + x) * 3;
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so each case has
// its own chart and its own empty folder. A slot ending in _data supplies the rows for the slot of
// the same name without the ending.
class TestChartExport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<CBarChart> m_chart;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Bars A, B and C, drawn, the chart created at the rectangle.
    void createChart(const QRect &rectangle = kChartRect)
    {
        // A failure here leaves only this helper, not the calling test. The title "Output" comes
        // back in printsOnePage as the second half of the document name.
        QVERIFY(m_chart->CreateChart(rectangle, m_parent.get(), 1050, QStringLiteral("Output")));
        m_chart->ResetChart();
        m_chart->AppendBar(10, QStringLiteral("A"), kYellow, false, 0);
        m_chart->AppendBar(20, QStringLiteral("B"), kBlue, false, 50);
        m_chart->AppendBar(40, QStringLiteral("C"), kYellow, true, 0);
    }

private slots:
    // printsOnePage expects this name at the front of the print job's document name, "QMV_USER -
    // Output".
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("QMV_USER")); }

    void init()
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(600, 300);
        m_chart = std::make_unique<CBarChart>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The chart goes before the widget it was created in. A QWidget deletes the children it
        // still has, which would collide with the unique_ptr that owns the chart.
        m_chart.reset();
        m_parent.reset();
        m_dir.reset();
    }

    // --- The bitmap file ---------------------------------------------------------------

    void chartSavedAsBitmap()
    {
        createChart();
        QVERIFY(m_chart->SaveAsBitmap(path("chart.bmp")));
        checkBitmapFile(path("chart.bmp"), m_chart->Image(), 32);
        // The checks in checkBitmapFile return only from that function, so the test has to ask
        // whether it failed before it goes on.
        if (QTest::currentTestFailed())
            return;
        checkReadersAgree(path("chart.bmp"), m_chart->Image());
    }

    // Depths with a colour table and rows that need padding.
    void bitmapLayout_data()
    {
        // "bits" is the depth expected in the file, which need not be the image's own: the RGB16
        // image has to arrive as 32 bits.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("bits");
        const QList<QRgb> three{qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(20, 40, 255)};
        QTest::newRow("24-bit, 5 wide: 15 bytes and 1 of padding")
            << colouredImage(QSize(5, 3), QImage::Format_RGB888) << 24;
        QTest::newRow("8-bit, 7 wide, 3 of 256 table entries used")
            << indexedImage(QSize(7, 2), QImage::Format_Indexed8, three) << 8;
        QTest::newRow("1-bit, 9 wide: 2 bytes and 2 of padding")
            << indexedImage(QSize(9, 2), QImage::Format_Mono, {qRgb(0, 0, 255), qRgb(255, 255, 0)}) << 1;
        // The file wants the leftmost pixel in the highest bit, so this image's rows cannot be
        // copied byte for byte.
        QTest::newRow("1-bit, lowest bit first in the image")
            << indexedImage(QSize(11, 3), QImage::Format_MonoLSB, {qRgb(10, 20, 30), qRgb(250, 240, 230)}) << 1;
        QTest::newRow("32-bit, 3 wide") << colouredImage(QSize(3, 2), QImage::Format_RGB32) << 32;
        QTest::newRow("other formats as 32-bit") << colouredImage(QSize(3, 2), QImage::Format_RGB16) << 32;
    }
    void bitmapLayout()
    {
        QFETCH(QImage, image);
        QFETCH(int, bits);
        // An empty string is the success result; a failure would come back as text and appear in
        // the test log.
        QCOMPARE(SaveBitmapFile(image, path("image.bmp")), QString());
        checkBitmapFile(path("image.bmp"), image, bits);
        if (QTest::currentTestFailed())
            return;
        checkReadersAgree(path("image.bmp"), image);
    }

    void bitmapToDibCompression_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("compression");
        QTest::addColumn<bool>("made");
        const QImage image = colouredImage(QSize(3, 2), QImage::Format_RGB32);
        QTest::newRow("uncompressed") << image << 0 << true;
        QTest::newRow("bit fields") << image << 3 << false;
        QTest::newRow("run-length, 8 bits") << image << 1 << false;
        QTest::newRow("run-length, 4 bits") << image << 2 << false;
        // Compression 0 is accepted for a real image, so here it is the empty image that must
        // cause the refusal.
        QTest::newRow("empty image") << QImage() << 0 << false;
    }
    void bitmapToDibCompression()
    {
        QFETCH(QImage, image);
        QFETCH(int, compression);
        QFETCH(bool, made);
        QCOMPARE(G::BitmapToDib(image, compression).has_value(), made);
    }

    // --- The save-file dialog ----------------------------------------------------------

    void saveAsBitmapAsks_data()
    {
        // An empty answer stands for a dialog that was cancelled.
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancelled") << QString();
        QTest::newRow("a file chosen") << QStringLiteral("chosen.bmp");
    }
    void saveAsBitmapAsks()
    {
        QFETCH(QString, answer);
        createChart();
        ChartDialogDriver driver;
        QList<SaveFileRequest> asked;
        driver.saveFile = [&](const SaveFileRequest &request) {
            asked << request;
            return answer.isEmpty() ? QString() : path(answer);
        };

        // An empty path is what makes the chart ask for one. The call succeeds exactly when the
        // dialog gave a file.
        QCOMPARE(m_chart->SaveAsBitmap(QString()), !answer.isEmpty());

        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].filter, QStringLiteral("Bitmap file (*.Bmp)"));
        QCOMPARE(asked[0].defaultSuffix, QStringLiteral("bmp"));
        QVERIFY(asked[0].confirmOverwrite);
        if (answer.isEmpty()) {
            QCOMPARE(m_chart->GetErrorText(), QStringLiteral("Canceled by user"));
            // Cancelling must leave the folder empty, without even a file of zero bytes.
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
        } else {
            QCOMPARE(rgbOf(QImage(path(answer))), rgbOf(m_chart->Image()));
        }
    }

    // A path given is used as it stands; no dialog.
    void saveAsBitmapWithPathAsksNothing()
    {
        createChart();
        ChartDialogDriver driver;
        int asked = 0;
        // The comma expression counts the call and then answers as a cancelled dialog would.
        driver.saveFile = [&](const SaveFileRequest &) { return ++asked, QString(); };
        QVERIFY(m_chart->SaveAsBitmap(path("given.bmp")));
        QCOMPARE(asked, 0);
        QVERIFY(QFile::exists(path("given.bmp")));
    }

    void noImageNothingToSaveOrPrint()
    {
        ChartDialogDriver driver;
        int asked = 0;
        driver.saveFile = [&](const SaveFileRequest &) { return ++asked, path("never.bmp"); };
        driver.print = [&](QPrinter &, const PrintRequest &) { return ++asked, true; };
        // createChart() was not called, so there is no image. The count checked at the end shows
        // that the refusal comes before any dialog is opened.
        QVERIFY(!m_chart->SaveAsBitmap(QString()));
        QCOMPARE(m_chart->GetErrorText(), QStringLiteral("The chart has no image"));
        QVERIFY(!m_chart->PrintChart(true));
        QCOMPARE(m_chart->GetErrorText(), QStringLiteral("The chart has no image"));
        QCOMPARE(asked, 0);
    }

    // --- Writes that fail ----------------------------------------------------------

    void fileCannotBeCreated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent is a regular file") << QStringLiteral("plain/chart.bmp");
        QTest::newRow("a folder of that name") << QStringLiteral("folder");
    }
    void fileCannotBeCreated()
    {
        QFETCH(QString, name);
        createChart();
        QVERIFY(writeFile(path("plain"), "not a folder"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));

        QVERIFY(!m_chart->SaveAsBitmap(path(name)));
        QCOMPARE(m_chart->GetErrorText(), QStringLiteral("Cannot create file"));
        // The obstacle itself must survive: neither the regular file nor the folder may be
        // replaced by the attempt.
        QCOMPARE(fileBytes(path("plain")), QByteArray("not a folder"));
        QVERIFY(QFileInfo(path("folder")).isDir());
    }

    // Every write checked: a device that fails anywhere in the file fails
    // the whole of it.
    void writeFailsAfterBytes_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("written");
        // 3 x 2 at 32 bits: 14 + 40 + 24 bytes.
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("inside the file header") << 9 << false;
        QTest::newRow("the file header only") << 14 << false;
        QTest::newRow("inside the information header") << 30 << false;
        QTest::newRow("inside the pixels") << 70 << false;
        QTest::newRow("all but the last byte") << 77 << false;
        QTest::newRow("the whole file") << 78 << true;
    }
    void writeFailsAfterBytes()
    {
        QFETCH(int, capacity);
        QFETCH(bool, written);
        const auto dib = G::BitmapToDib(colouredImage(QSize(3, 2), QImage::Format_RGB32), 0);
        QVERIFY(dib);
        FailingDevice device(capacity);
        // The limit is on the total taken, so a capacity of 77 accepts everything but the last of
        // the 78 bytes, and the result must still be false.
        QCOMPARE(WriteBitmapFile(device, *dib), written);
    }

    // The disk refuses the file's bytes past a size: the older file of the
    // name stays as it was, and nothing else is left behind. A file small
    // enough for a write buffer must fail as well; one that reached the disk
    // only when it was committed once replaced the older file cut short.
    void olderFileKeptWhenWritingFails_data()
    {
        QTest::addColumn<QSize>("chartSize");
        QTest::newRow("501 x 200, 400 kB") << QSize(501, 200);
        QTest::newRow("40 x 40, 13 kB") << QSize(40, 40);
    }
    void olderFileKeptWhenWritingFails()
    {
#ifndef Q_OS_UNIX
        QSKIP("The file size limit is a Unix process limit");
#else
        QFETCH(QSize, chartSize);
        createChart(QRect(QPoint(10, 10), chartSize));
        const QByteArray older = "an older file";
        QVERIFY(writeFile(path("chart.bmp"), older));

        bool saved = true;
        {
            // The limit holds for every file this process writes, the test log included, so it
            // covers the save alone and is gone before the checks run.
            FileSizeLimit limit(1000);
            saved = m_chart->SaveAsBitmap(path("chart.bmp"));
        }
        QVERIFY(!saved);
        QCOMPARE(m_chart->GetErrorText(), QStringLiteral("Cannot write to file"));
        QCOMPARE(fileBytes(path("chart.bmp")), older);
        // Hidden files are listed too, so that a temporary file with a leading dot would be found.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chart.bmp"});
#endif
    }

    // --- Printing -------------------------------------------------------------------

    // One page holding the chart's image, pixel for pixel, both ways of
    // putting it on the page; the dialog offers all pages and neither a
    // selection nor page numbers.
    void printsOnePage_data()
    {
        QTest::addColumn<bool>("asDib");
        QTest::newRow("as a device-independent bitmap") << true;
        QTest::newRow("copied directly") << false;
    }
    void printsOnePage()
    {
        QFETCH(bool, asDib);
        createChart();
        ChartDialogDriver driver;
        QString documentName;
        PrintRequest asked;
        driver.print = [&](QPrinter &printer, const PrintRequest &request) {
            // Name and request are copied while the dialog is being asked, because both arguments
            // are references handed over for this call.
            documentName = printer.docName();
            asked = request;
            return printToPdf(path("chart.pdf"))(printer, request);
        };

        QVERIFY(m_chart->PrintChart(asDib));

        QCOMPARE(documentName, QStringLiteral("QMV_USER - Output"));
        QCOMPARE(asked.range, QAbstractPrintDialog::AllPages);
        QVERIFY(!asked.options.testFlag(QAbstractPrintDialog::PrintSelection));
        QVERIFY(!asked.options.testFlag(QAbstractPrintDialog::PrintPageRange));
        QVERIFY(!asked.options.testFlag(QAbstractPrintDialog::PrintCurrentPage));
        const QByteArray pdf = fileBytes(path("chart.pdf"));
        QVERIFY(pdf.startsWith("%PDF"));
        QCOMPARE(pdfPageCount(pdf), 1);
        // pdfImage returns a null image for anything it cannot read, so this comparison also fails
        // when the page holds no image in the expected form.
        QCOMPARE(pdfImage(pdf), rgbOf(m_chart->Image()));
    }

    void printNotDone_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << false << QStringLiteral("Canceled by user");
        // The dialog is confirmed here, but its file lies under "plain", a regular file, so the
        // output cannot be opened. The cancelled row uses the same path and must report the
        // cancellation instead.
        QTest::newRow("output cannot be opened") << true << QStringLiteral("Cannot start printing");
    }
    void printNotDone()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, error);
        createChart();
        QVERIFY(writeFile(path("plain"), "not a folder"));
        ChartDialogDriver driver;
        driver.print = printToPdf(path("plain/chart.pdf"), confirmed);
        QVERIFY(!m_chart->PrintChart(false));
        QCOMPARE(m_chart->GetErrorText(), error);
    }

    // --- The context menu ------------------------------------------------------------

    void exportMenu_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("not enabled") << false;
    }
    void exportMenu()
    {
        QFETCH(bool, enabled);
        createChart();
        // The other row never touches the setting, so it tests the state a new chart starts in.
        if (enabled)
            m_chart->EnableExportMenu(true);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));

        QStringList shown;
        // The shot is queued before the event is sent because a menu may run its own event loop
        // and block sendEvent. It then fires inside that loop, reads the items and closes the menu
        // so that the loop ends. Without a menu the cast gives null and the list stays empty.
        QTimer::singleShot(0, this, [&shown] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    shown << action->text();
                menu->close();
            }
        });
        const QPoint at(100, 100);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_chart->mapToGlobal(at));
        QApplication::sendEvent(m_chart.get(), &event);
        // Runs the shot if no menu loop has done so already. It holds a reference to the local
        // list, so it must not be left pending when the function returns.
        QCoreApplication::processEvents();

        QCOMPARE(shown, enabled ? QStringList({"Save as bitmap...", "Print..."}) : QStringList());
    }

    // What the operator sees after choosing an item: nothing when it worked
    // or he cancelled, the chart's error text when it failed.
    void exportMenuReportsFailure_data()
    {
        QTest::addColumn<bool>("print");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("save, cancelled") << false << QString() << QStringList();
        QTest::newRow("save, saved") << false << QStringLiteral("chart.bmp") << QStringList();
        QTest::newRow("save, failed") << false << QStringLiteral("plain/chart.bmp") << QStringList{"Cannot create file"};
        QTest::newRow("print, cancelled") << true << QString() << QStringList();
        QTest::newRow("print, printed") << true << QStringLiteral("chart.pdf") << QStringList();
        QTest::newRow("print, failed") << true << QStringLiteral("plain/chart.pdf")
                                       << QStringList{"Cannot start printing"};
    }
    void exportMenuReportsFailure()
    {
        QFETCH(bool, print);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        createChart();
        m_chart->EnableExportMenu(true);
        QVERIFY(writeFile(path("plain"), "not a folder"));
        ChartDialogDriver driver;
        driver.saveFile = [&](const SaveFileRequest &) { return answer.isEmpty() ? QString() : path(answer); };
        // An empty answer makes this an unconfirmed dialog. Both answers are installed in every
        // row, and the action triggered decides which one is used.
        driver.print = printToPdf(path(answer), !answer.isEmpty());
        MessageRecorder recorder;

        (print ? m_chart->PrintAction() : m_chart->SaveAsBitmapAction())->trigger();

        // Cancelling also sets the chart's error text, as saveAsBitmapAsks and printNotDone show,
        // so the empty lists of the cancelled rows prove that the menu tells it apart from a
        // failure.
        QCOMPARE(recorder.texts(), messages);
        for (const MessageRecorder::Message &message : recorder.messages())
            QCOMPARE(message.icon, MessageIcon::Error);
        if (messages.isEmpty() && !answer.isEmpty())
            QVERIFY(QFile::exists(path(answer)));
    }
};

// The chart is a widget, so this main function sets up a GUI application. The moc output is
// included below it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestChartExport)
#include "tst_chart_export.moc"
