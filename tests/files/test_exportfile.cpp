// The files of the chart export: the JPEG (its folder created when missing),
// the results text written complete or not at all, and the failure reasons.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "files/exportfile.h"

namespace {

// Runs the two export writers against real files in a fresh temporary folder and checks the result
// on disk as well as the returned flag and error text. The small solid picture feeds the JPEG
// writer, and the byte reader lets the tests compare exact file contents. The failure test drives
// both writers through one table, so they face the same path and the same checks.
QImage picture() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  return image;
}

// A file that cannot be opened gives an empty array, just like an empty file, so callers compare
// against non-empty bytes.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ExportFile, JpegIsWrittenIntoItsFolderCreatedWhenMissing) {
  // No folder, one and two nested folders to create.
  for (const char* relative : {"pic.jpg", "prints/pic.jpg", "a/b/pic.jpg"}) {
    SCOPED_TRACE(relative);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QString::fromLatin1(relative));
    QString error;
    ASSERT_TRUE(files::exportfile::WRITEJPEG(path, picture(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(40, 30));
  }
}

TEST(ExportFile, TextReplacesAnOlderFileWhole) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString path = tmp.filePath(QStringLiteral("r.csv"));
  QString error;
  // Longer than the second text, so overwriting without truncation would leave a tail behind.
  ASSERT_TRUE(files::exportfile::WRITETEXT(path, QStringLiteral("a much longer earlier text\n"), &error));
  ASSERT_TRUE(files::exportfile::WRITETEXT(path, QStringLiteral("\u03BB;632.8\n"), &error))
      << error.toStdString();
  // The text is stored as UTF-8: U+03BB becomes the two bytes CE BB, and the line end stays a
  // single LF.
  EXPECT_EQ(contents(path), QByteArray("\xCE\xBB;632.8\n"));
}

// A path below a regular file can be neither created nor opened (also for
// root): both writers say why, and nothing is left behind.
TEST(ExportFile, UnwritablePathGivesTheSystemsReason) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString plain = tmp.filePath(QStringLiteral("plain"));
  {
    // The inner scope closes the file, so its byte is on disk before the writers run.
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, which gives both writers
    // one signature.
    bool (*write)(const QString&, QString*);
  } writers[] = {
      {"jpeg", [](const QString& p, QString* e) { return files::exportfile::WRITEJPEG(p, picture(), e); }},
      {"text",
       [](const QString& p, QString* e) { return files::exportfile::WRITETEXT(p, QStringLiteral("t"), e); }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    QString error;
    EXPECT_FALSE(w.write(plain + QStringLiteral("/inside/pic"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(plain), QByteArray("x"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plain"});
  }
  EXPECT_EQ(files::exportfile::CANNOTWRITE(QStringLiteral("/p/x.jpg"), QStringLiteral("Permission denied")),
            QStringLiteral("Cannot write /p/x.jpg: Permission denied"));
}
