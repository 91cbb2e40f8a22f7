// What a drag onto the window carries: one local file, or nothing to open.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "files/droppedfile.h"

TEST(DroppedFile, OnlyASingleLocalFileIsOpened) {
  const struct {
    const char* what;
    QList<QUrl> urls;
    const char* text;  // set as the drag's text when not null
    QString file;
  } cases[] = {
      {"one local file",
       {QUrl::fromLocalFile(QStringLiteral("/data/a b.txt"))},
       nullptr,
       QStringLiteral("/data/a b.txt")},
      {"two files",
       {QUrl::fromLocalFile(QStringLiteral("/data/a.txt")),
        QUrl::fromLocalFile(QStringLiteral("/data/b.txt"))},
       nullptr,
       {}},
      {"a web address", {QUrl(QStringLiteral("https://example.org/a.txt"))}, nullptr, {}},
      {"text only", {}, "/data/a.txt", {}},
      {"nothing", {}, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMimeData data;
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    if (c.text) data.setText(QString::fromUtf8(c.text));
    EXPECT_EQ(files::droppedfile::LOCALFILE(&data), c.file);
  }
  EXPECT_EQ(files::droppedfile::LOCALFILE(nullptr), QString());
}
