// The writer places a workbook only when every byte of it was written: a write that fails
// for real (here a file-size limit, which the library's own temporary files meet without a
// word) fails the workbook, names the cause in Chinese and leaves the older file as it was and
// no temporary behind. The file the user chose stays the user's: a link is kept and its file
// replaced, the permission bits are kept, any name the file system allows works, and what a
// killed export left is cleared by the next one.
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavo::sheets;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Rows enough that the sheet's part spans many blocks of its temporary file.
bool writeRows(XlsxWriter& w, int rows) {
    if (!w.addSheet(QStringLiteral("记录"), {QStringLiteral("号码"), QStringLiteral("内容")})) return false;
    for (int r = 0; r < rows; ++r) {
        if (!w.writeRow({QStringLiteral("1390000%1").arg(r, 4, 10, QLatin1Char('0')),
                         QStringLiteral("第%1条短信的内容").arg(r)}))
            return false;
    }
    return true;
}

// The size of the first sheet's part, unpacked.
qint64 sheetPartSize(const QString& path) {
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    if (!z || unzLocateFile(z, "xl/worksheets/sheet1.xml", 0) != UNZ_OK) return -1;
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    unzClose(z);
    return qint64(info.uncompressed_size);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The process's file-size limit lowered for a scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

// A real write that fails: the sheet's rows over the limit (the writer sees its temporary
// refuse them), and the sheet's part cut by the limit inside the library as it zips (the
// library says nothing; the read-back finds it). Either way: failed, the cause named, the older
// file whole, no temporary left.
TEST(XlsxWriteCheck, AWriteTheLimitCutsFailsTheWorkbookAndKeepsTheOlderFile) {
    constexpr int kRows = 3000;
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("probe.xlsx"));
    {
        XlsxWriter w(probe);
        ASSERT_TRUE(writeRows(w, kRows));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    const qint64 part = sheetPartSize(probe);
    const qint64 packed = QFileInfo(probe).size();
    ASSERT_GT(part, 4 * packed);
    QFile::remove(probe);

    struct Case {
        const char* what;
        qint64 limit;
    };
    // The sheet's rows alone pass a limit a little under its part; its end tag does not.
    const Case cases[] = {{"the sheet's rows", part / 3}, {"the sheet's part as it is zipped", part - 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("导出.xlsx"));
        put(path, "the user's older workbook");
        bool placed = true;
        QString error;
        {
            XlsxWriter w(path);
            FileSizeLimit limit(rlim_t(c.limit));
            ASSERT_TRUE(limit.set());
            placed = writeRows(w, kRows) && w.commit();
            error = w.errorString();
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(error.toStdString(),
                  QStringLiteral("无法写入文件“%1”：文件太大，超过了允许的大小").arg(path).toStdString());
        EXPECT_EQ(contents(path), QByteArray("the user's older workbook"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("导出.xlsx")});
    }
}

// The writer's own checks at each place, through its fault seam: each errno is named.
TEST(XlsxWriteCheck, EachPlaceAndCauseIsToldInChineseAndLeavesNothing) {
    using P = XlsxWriter::WritePlace;
    const std::pair<int, QString> causes[] = {{ENOSPC, QStringLiteral("磁盘空间不足")},
                                              {EFBIG, QStringLiteral("文件太大，超过了允许的大小")},
                                              {EIO, QStringLiteral("读写错误")},
                                              {EACCES, QStringLiteral("没有写入权限")},
                                              {EROFS, QStringLiteral("文件夹只读")}};
    for (const P place : {P::SheetData, P::Zip, P::Rename}) {
        for (const auto& [error, words] : causes) {
            SCOPED_TRACE(testing::Message() << int(place) << " " << error);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("out.xlsx"));
            put(path, "older");
            XlsxWriter::Options o;
            o.fault = [place = place, error = error](P at) { return at == place ? error : 0; };
            QString told;
            {
                XlsxWriter w(path, o);
                EXPECT_FALSE(writeRows(w, 4000) && w.commit());
                told = w.errorString();
            }
            EXPECT_EQ(told.toStdString(), QStringLiteral("无法写入文件“%1”：%2").arg(path, words).toStdString());
            EXPECT_EQ(contents(path), QByteArray("older"));
            EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.xlsx")});
        }
    }
}

// A link is kept and the file it names replaced; the replaced file's permission bits stay; a
// new file gets what the umask gives; a name of the full 255 bytes is written.
TEST(XlsxWriteCheck, TheUsersFileStaysTheUsers) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.xlsx"));
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    put(real, "older");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0600), 0);
    {
        XlsxWriter w(link);
        ASSERT_TRUE(writeRows(w, 3));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_TRUE(contents(real).startsWith("PK"));
    EXPECT_EQ(modeOf(real), mode_t(0600));

    // A link to a file not there yet makes it.
    const QString later = dir.filePath(QStringLiteral("later.xlsx"));
    const QString dangling = dir.filePath(QStringLiteral("dangling.xlsx"));
    ASSERT_TRUE(QFile::link(later, dangling));
    {
        XlsxWriter w(dangling);
        ASSERT_TRUE(writeRows(w, 3));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_TRUE(contents(later).startsWith("PK"));

    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        const mode_t old = ::umask(mask);
        const QString fresh = dir.filePath(QStringLiteral("new%1.xlsx").arg(mask));
        {
            XlsxWriter w(fresh);
            EXPECT_TRUE(writeRows(w, 3) && w.commit());
        }
        ::umask(old);
        EXPECT_EQ(modeOf(fresh), mode_t(0666 & ~mask));
    }

    // 81 Chinese characters and a suffix: the 255 bytes a name may have.
    const QString longName = QString(81, QChar(0x8BB0)) + QStringLiteral("1234567.xlsx");
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    const QString longPath = dir.filePath(longName);
    {
        XlsxWriter w(longPath);
        ASSERT_TRUE(writeRows(w, 3));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    QString error;
    EXPECT_TRUE(Workbook::open(longPath, BookKind::Xlsx, &error)) << error.toStdString();
}

// A temporary a killed export left (this writer's name, unlocked) goes with the next export to
// its folder; one a running export holds, and any other file, stay.
TEST(XlsxWriteCheck, WhatAKilledExportLeftIsClearedByTheNext) {
    QTemporaryDir dir;
    const QString left = dir.filePath(QStringLiteral(".tavosms-export-AbCd1234.tmp"));
    const QString held = dir.filePath(QStringLiteral(".tavosms-export-Held0000.tmp"));
    const QString others[] = {dir.filePath(QStringLiteral(".tavosms-export-short.tmp")),
                              dir.filePath(QStringLiteral("tavosms-export-AbCd1234.tmp")),
                              dir.filePath(QStringLiteral(".导出.xlsx.AbCd12"))};
    put(left, "half a workbook");
    put(held, "a running export's workbook");
    for (const QString& o : others) put(o, "not ours");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(XlsxWriter::isTemporaryName(QFileInfo(left).fileName()));
    for (const QString& o : others) EXPECT_FALSE(XlsxWriter::isTemporaryName(QFileInfo(o).fileName()));

    {
        XlsxWriter w(dir.filePath(QStringLiteral("out.xlsx")));
        ASSERT_TRUE(writeRows(w, 3));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    ::close(fd);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(held));
    for (const QString& o : others) EXPECT_TRUE(QFile::exists(o)) << o.toStdString();
}

}  // namespace
