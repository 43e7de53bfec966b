// The structure check before FreeXL: a small sound compound file made here passes, and each
// damage a crafted file can carry is refused, through the check itself and through
// Workbook::open (which then never hands the file to FreeXL).
#include "platform/sheets/CompoundFile.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/XlsFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavo::sheets;

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;

// A version 3 compound file: sector 0 the allocation table, 1 the directory, 2..9 a 4096-byte
// "Workbook" stream, 10 the mini stream (root), 11 the mini allocation table; a 100-byte
// "Small" stream in mini sectors 0 and 1.
class Image {
public:
    Image() : bytes(512 * 13, '\0') {
        const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        bytes.replace(0, 8, QByteArray(sig, 8));
        set16(0x18, 0x3E);
        set16(0x1A, 3);
        set16(0x1C, 0xFFFE);
        set16(0x1E, 9);
        set16(0x20, 6);
        set32(0x2C, 1);  // allocation table sectors
        set32(0x30, 1);  // first directory sector
        set32(0x38, 4096);
        set32(0x3C, 11);  // first mini table sector
        set32(0x40, 1);
        set32(0x44, kEnd);
        set32(0x48, 0);
        set32(0x4C, 0);
        for (int i = 1; i < 109; ++i) set32(0x4C + 4 * i, kFree);
        for (int i = 0; i < 128; ++i) setFat(i, kFree);
        setFat(0, kFatSector);
        setFat(1, kEnd);
        for (int s = 2; s < 9; ++s) setFat(s, s + 1);
        setFat(9, kEnd);
        setFat(10, kEnd);
        setFat(11, kEnd);
        for (int i = 0; i < 128; ++i) set32(sector(11) + 4 * i, kFree);
        set32(sector(11), 1);
        set32(sector(11) + 4, kEnd);
        entry(0, u"Root Entry", 5, 10, 512);
        set32(entryAt(0) + 0x4C, 1);  // child
        entry(1, u"Workbook", 2, 2, 4096);
        set32(entryAt(1) + 0x48, 2);  // right sibling
        entry(2, u"Small", 2, 0, 100);
        for (int link : {0x44, 0x48, 0x4C}) {
            for (int e : {1, 2, 3}) {
                if (!(e == 1 && link == 0x48)) set32(entryAt(e) + link, kFree);
            }
        }
        // BIFF8 beginning of file at the start of the workbook stream.
        set16(sector(2), 0x0809);
    }
    static int sector(int id) { return 512 * (id + 1); }
    static int entryAt(int i) { return sector(1) + 128 * i; }
    void set16(int at, quint16 v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    }
    void set32(int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void setFat(int i, quint32 v) { set32(sector(0) + 4 * i, v); }
    void entry(int i, const char16_t* name, int type, quint32 start, quint32 size) {
        bytes.replace(entryAt(i), 64, QByteArray(64, '\0'));
        int n = 0;
        for (; name[n]; ++n) set16(entryAt(i) + 2 * n, name[n]);
        set16(entryAt(i) + 0x40, static_cast<quint16>(2 * (n + 1)));
        bytes[entryAt(i) + 0x42] = static_cast<char>(type);
        set32(entryAt(i) + 0x74, start);
        set32(entryAt(i) + 0x78, size);
    }
    QByteArray bytes;
};

bool check(const QByteArray& bytes, std::string* why = nullptr) {
    return checkCompoundFile(reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()), why);
}

// The 5,632-byte file that made FreeXL read far outside a stack buffer: the signature, sector
// shift 9, directory at sector 9, and 0xFE as the high byte of a directory name length.
QByteArray crashingFile() {
    QByteArray b(5632, '\0');
    b.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    b[0x1E] = 9;
    b[0x30] = 9;
    b[0x1541] = static_cast<char>(0xFE);
    return b;
}

}  // namespace

TEST(CompoundFileCheck, ASoundFilePassesAndEachDamageIsRefused) {
    std::string why;
    ASSERT_TRUE(check(Image().bytes, &why)) << why;

    struct Case {
        const char* what;
        std::function<void(Image&)> damage;
    } cases[] = {
        {"wrong signature", [](Image& m) { m.bytes[3] = 0; }},
        {"unknown version", [](Image& m) { m.set16(0x1A, 5); }},
        {"wrong byte order", [](Image& m) { m.set16(0x1C, 0xFEFF); }},
        {"sector shift 10", [](Image& m) { m.set16(0x1E, 10); }},
        {"mini sector shift 7", [](Image& m) { m.set16(0x20, 7); }},
        {"mini cutoff changed", [](Image& m) { m.set32(0x38, 512); }},
        {"no allocation table", [](Image& m) { m.set32(0x2C, 0); }},
        {"table sector count past the file", [](Image& m) { m.set32(0x2C, 1000); }},
        {"table sector outside the file", [](Image& m) { m.set32(0x4C, 500); }},
        {"table sectors in a DIFAT chain that is missing", [](Image& m) { m.set32(0x2C, 110); }},
        {"directory start outside the file", [](Image& m) { m.set32(0x30, 77); }},
        {"directory chain into a free sector", [](Image& m) { m.setFat(1, kFree); }},
        {"workbook chain loops", [](Image& m) { m.setFat(9, 3); }},
        {"workbook chain leaves the file", [](Image& m) { m.setFat(5, 4000); }},
        {"two streams share a sector", [](Image& m) { m.set32(Image::entryAt(0) + 0x74, 9); }},
        {"workbook longer than its chain", [](Image& m) { m.set32(Image::entryAt(1) + 0x78, 4097 + 4096); }},
        {"version 4 size with a high half",
         [](Image& m) {
             m.set16(0x1A, 4);
             m.set32(Image::entryAt(1) + 0x7C, 1);
         }},
        {"no workbook stream", [](Image& m) { m.entry(1, u"Worksheet", 2, 2, 4096); }},
        {"workbook stream empty", [](Image& m) { m.set32(Image::entryAt(1) + 0x78, 0); }},
        {"name length 0 on a stream", [](Image& m) { m.set16(Image::entryAt(2) + 0x40, 0); }},
        {"name length 66", [](Image& m) { m.set16(Image::entryAt(2) + 0x40, 66); }},
        {"name length 0xFE00 on an unused entry", [](Image& m) { m.set16(Image::entryAt(3) + 0x40, 0xFE00); }},
        {"odd name length", [](Image& m) { m.set16(Image::entryAt(2) + 0x40, 7); }},
        {"unknown entry type", [](Image& m) { m.bytes[Image::entryAt(2) + 0x42] = 3; }},
        {"second root entry", [](Image& m) { m.bytes[Image::entryAt(2) + 0x42] = 5; }},
        {"sibling outside the directory", [](Image& m) { m.set32(Image::entryAt(1) + 0x48, 4); }},
        {"child outside the directory", [](Image& m) { m.set32(Image::entryAt(0) + 0x4C, 1000); }},
        {"mini stream longer than its chain", [](Image& m) { m.set32(Image::entryAt(0) + 0x78, 1024); }},
        {"mini chain loops", [](Image& m) { m.set32(Image::sector(11) + 4, 0); }},
        {"mini chain past the mini stream", [](Image& m) { m.set32(Image::sector(11) + 4, 8); }},
        {"small stream longer than its mini chain", [](Image& m) { m.set32(Image::entryAt(2) + 0x78, 129); }},
        {"file cut inside the workbook", [](Image& m) { m.bytes.truncate(Image::sector(6)); }},
        {"only a header", [](Image& m) { m.bytes.truncate(512); }},
        {"a second entry named as the root", [](Image& m) { m.entry(3, u"Root Entry", 1, 0, 0); }},
        {"the first workbook name on a storage", [](Image& m) { m.bytes[Image::entryAt(1) + 0x42] = 1; }},
    };
    for (const Case& c : cases) {
        Image m;
        c.damage(m);
        why.clear();
        EXPECT_FALSE(check(m.bytes, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }

    // What a sound file may vary: a cut-off tail after whole sectors, an empty stream with any
    // start, a version 3 size with garbage in its high half.
    struct Fine {
        const char* what;
        std::function<void(Image&)> change;
    } fine[] = {
        {"trailing partial sector", [](Image& m) { m.bytes.append(100, 'z'); }},
        {"empty stream starting at 0", [](Image& m) { m.entry(3, u"Empty", 2, 0, 0); }},
        {"version 3 size high half", [](Image& m) { m.set32(Image::entryAt(1) + 0x7C, 0xDEADBEEF); }},
        {"Excel 5 stream name", [](Image& m) { m.entry(1, u"Book", 2, 2, 4096); }},
    };
    for (const Fine& c : fine) {
        Image m;
        c.change(m);
        why.clear();
        EXPECT_TRUE(check(m.bytes, &why)) << c.what << ": " << why;
    }

    EXPECT_FALSE(check(crashingFile(), &why));
    EXPECT_FALSE(check(QByteArray(), &why));

    // With a mini table, FreeXL reads a workbook of up to 4096 bytes from the start of the mini
    // stream, whatever its own chain says: one longer than the mini stream is refused.
    const Image sound;
    EXPECT_FALSE(checkXlsFile(reinterpret_cast<const unsigned char*>(sound.bytes.constData()),
                              static_cast<std::size_t>(sound.bytes.size()), 1 << 20, &why));
    EXPECT_TRUE(why.find("mini stream") != std::string::npos) << why;
}

TEST(CompoundFileCheck, WorkbookOpenRefusesADamagedContainerAndReadsASoundOne) {
    QTemporaryDir dir;
    const QString crafted = dir.filePath(QStringLiteral("crafted.xls"));
    {
        QFile f(crafted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(crashingFile());
    }
    // The same crash, with every header field sound so the name length is what is refused.
    Image named;
    named.set16(Image::entryAt(2) + 0x40, 0xFE00);
    const QString namedPath = dir.filePath(QStringLiteral("named.xls"));
    {
        QFile f(namedPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(named.bytes);
    }
    for (const QString& path : {crafted, namedPath}) {
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
        EXPECT_EQ(status.error, SheetError::NotAWorkbook) << path.toStdString();
    }

    const QString real = dir.filePath(QStringLiteral("real.xls"));
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(
        real,
        QJsonArray{
            QJsonObject{{QStringLiteral("name"), QStringLiteral("号码")},
                        {QStringLiteral("rows"), QJsonArray{QJsonArray{13912345678.0, QStringLiteral("王五")}}}}},
        &error))
        << error.toStdString();
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::string why;
    EXPECT_TRUE(check(f.readAll(), &why)) << why;
    SheetStatus status;
    auto book = Workbook::open(real, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &status));
    EXPECT_EQ(rows.row(0), (QStringList{QStringLiteral("13912345678"), QStringLiteral("王五")}));
}
